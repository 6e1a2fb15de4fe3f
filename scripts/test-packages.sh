#!/usr/bin/env bash
# Builds both Debian packages with a throw-away update key, installs them on this machine as a shop's
# administrator would (dpkg -i, then apt-get -f install for their dependencies), checks what they put
# in place, starts the server the way its unit does and asks /readyz, then removes both again.
# Needs root (or sudo) and a machine where installing and removing these packages is acceptable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
source scripts/deps.sh
veldorn_install_deps test
source scripts/compiler-cache.sh

work=$(mktemp -d /tmp/veldorn-packages-XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q veldorn veldorn-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-packages: $*" >&2; exit 1; }

# A key made for this run only: a package never trusts the development key.
cmake --preset default >/dev/null
cmake --build build/default --target veldorn-server >/dev/null
key=$(build/default/server/veldorn-server updates keygen "$work/update.key" | sed -n 's/^Public key: *//p')
[ -n "$key" ] || fail "no update key"
# Built with the default build's flags: every object but the compiled-in settings (config.cpp.in)
# comes from the compiler cache the default build filled. scripts/package.sh alone builds Release.
mapfile -t debs < <(VELDORN_PACKAGE_PRESET=package-check scripts/package.sh "$key" | grep '\.deb$')
[ "${#debs[@]}" -eq 2 ] || fail "expected two packages, got: ${debs[*]}"

"${sudo[@]}" dpkg -i "${debs[@]}" || "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q
for p in veldorn veldorn-server; do
  dpkg-query -W -f='${Status}' "$p" | grep -q 'install ok installed' || fail "$p is not installed"
done

# The client: menu entry, icons, AppStream data, every library found, and it starts.
desktop-file-validate /usr/share/applications/ru.veldorn.crm.desktop
appstreamcli validate --no-net /usr/share/metainfo/ru.veldorn.crm.metainfo.xml
for size in 16 32 48 64 128 256 512; do
  [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/ru.veldorn.crm.png" ] || fail "no ${size}px icon"
done
! ldd /usr/bin/veldorn | grep -q 'not found' || fail "the client misses a library"
status=0
QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/veldorn >"$work/client.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/client.log" >&2; fail "the client did not keep running (exit $status)"; }
! grep -q 'is not installed\|module .* not found' "$work/client.log" || { cat "$work/client.log" >&2; fail "a QML module is missing"; }

# The server: its unit verifies, and its command line with the default settings becomes ready.
unit=/usr/lib/systemd/system/veldorn-server.service
[ -f "$unit" ] || unit=/lib/systemd/system/veldorn-server.service
systemd-analyze verify "$unit"
[ -f /etc/default/veldorn-server ] || fail "no /etc/default/veldorn-server"
# A free loopback port: nothing answers a connection to it.
port=$((20000 + RANDOM % 30000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 30000)); done
(
  set -a
  # shellcheck disable=SC1091
  source /etc/default/veldorn-server
  VELDORN_LISTEN=127.0.0.1:$port
  VELDORN_DATA_DIR=$work/state
  exec $(sed -n 's/^ExecStart=//p' "$unit")
) &
server_pid=$!
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port/readyz" 2>/dev/null && break
  sleep 0.1
done
curl -fsS "http://127.0.0.1:$port/readyz" >/dev/null || fail "the server did not become ready"
echo "Both packages install, validate and start."
