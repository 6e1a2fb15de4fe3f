#!/usr/bin/env bash
# Sourced by the test command and the package check: one compiler cache for their builds, inside the
# build tree (a fresh clone starts with it empty). The package check's build differs from the default
# build only in the compiled-in settings, so it takes every other object from here.
veldorn_cache_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_DIR="$veldorn_cache_root/build/.ccache"
# Paths inside the clone are hashed relative to the build folder, and the folder itself is not hashed,
# so build/default and build/package-check share entries.
export CCACHE_BASEDIR="$veldorn_cache_root"
export CCACHE_NOHASHDIR=1
# Includes come from the compiler's own dependency output: no extra preprocessor run on a miss.
export CCACHE_DEPEND=1
export CCACHE_MAXSIZE=4G
unset veldorn_cache_root
