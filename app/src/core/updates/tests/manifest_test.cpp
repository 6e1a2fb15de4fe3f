// Reading the signed manifest: release entries, the envelope and its signature, the choice of release.
#include "app_release.h"
#include "release_selection.h"
#include "signed_update_manifest.h"
#include "support/manifest_signing.h"
#include "task_runner.h"
#include "update_crypto.h"
#include "update_exception.h"

#include <functional>
#include <gtest/gtest.h>
#include <veldorn/domain/format_error.h>

namespace veldorn::updates {
namespace {

using namespace veldorn::updates::testing;
using namespace veldorn::testing;

struct ReleaseCase {
    const char* name;
    std::function<void(json::object&)> change;
    const char* error; // nullptr: parses
    friend void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }
};

class ReleaseFromJson : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseFromJson, AcceptsOrNamesTheFirstBrokenField) {
    json::object entry = releaseJson();
    GetParam().change(entry);
    if (!GetParam().error) {
        EXPECT_NO_THROW((void)AppRelease::fromJson(entry));
        return;
    }
    try {
        (void)AppRelease::fromJson(entry);
        ADD_FAILURE() << "parsed";
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

const char* const kTarget = "release target is invalid";
const char* const kBuild = "build must be a positive integer";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseFromJson,
    ::testing::Values(
        ReleaseCase{"valid", [](json::object&) {}, nullptr},
        ReleaseCase{"android_arm64", [](json::object& o) { o["platform"] = "android"; o["arch"] = "arm64"; }, nullptr},
        ReleaseCase{"windows_arm", [](json::object& o) { o["platform"] = "windows"; o["arch"] = "arm"; }, nullptr},
        ReleaseCase{"mandatory_missing", [](json::object& o) { o.erase("mandatory"); }, "mandatory must be a boolean"},
        ReleaseCase{"mandatory_text", [](json::object& o) { o["mandatory"] = "true"; }, "mandatory must be a boolean"},
        ReleaseCase{"mandatory_checked_first",
                    [](json::object& o) { o.erase("mandatory"); o.erase("platform"); },
                    "mandatory must be a boolean"},
        ReleaseCase{"platform_missing", [](json::object& o) { o.erase("platform"); },
                    "platform must be a non-empty string"},
        ReleaseCase{"arch_number", [](json::object& o) { o["arch"] = 64; }, "arch must be a non-empty string"},
        ReleaseCase{"channel_empty", [](json::object& o) { o["channel"] = ""; }, "channel must be a non-empty string"},
        ReleaseCase{"url_null", [](json::object& o) { o["url"] = nullptr; }, "url must be a non-empty string"},
        ReleaseCase{"sha256_missing", [](json::object& o) { o.erase("sha256"); }, "sha256 must be a non-empty string"},
        ReleaseCase{"strings_before_target", [](json::object& o) { o["channel"] = "beta"; o.erase("sha256"); },
                    "sha256 must be a non-empty string"},
        ReleaseCase{"platform_linux", [](json::object& o) { o["platform"] = "linux"; }, kTarget},
        ReleaseCase{"platform_case", [](json::object& o) { o["platform"] = "macOS"; }, kTarget},
        ReleaseCase{"arch_x86", [](json::object& o) { o["arch"] = "x86"; }, kTarget},
        ReleaseCase{"channel_beta", [](json::object& o) { o["channel"] = "beta"; }, kTarget},
        ReleaseCase{"url_without_files", [](json::object& o) { o["url"] = "downloads/a.dmg"; }, kTarget},
        ReleaseCase{"url_absolute", [](json::object& o) { o["url"] = "https://evil.example/files/a.dmg"; }, kTarget},
        ReleaseCase{"url_parent", [](json::object& o) { o["url"] = "files/../a.dmg"; }, kTarget},
        ReleaseCase{"url_dots_in_name", [](json::object& o) { o["url"] = "files/a..dmg"; }, kTarget},
        ReleaseCase{"sha256_upper", [](json::object& o) { o["sha256"] = std::string(64, 'A'); }, kTarget},
        ReleaseCase{"sha256_short", [](json::object& o) { o["sha256"] = std::string(63, 'a'); }, kTarget},
        ReleaseCase{"sha256_long", [](json::object& o) { o["sha256"] = std::string(65, 'a'); }, kTarget},
        ReleaseCase{"sha256_not_hex", [](json::object& o) { o["sha256"] = std::string(63, 'a') + "g"; }, kTarget},
        ReleaseCase{"target_before_version", [](json::object& o) { o["arch"] = "mips"; o.erase("version"); }, kTarget},
        ReleaseCase{"version_blank", [](json::object& o) { o["version"] = " "; }, "version must be a non-empty string"},
        ReleaseCase{"build_zero", [](json::object& o) { o["build"] = 0; }, kBuild},
        ReleaseCase{"build_negative", [](json::object& o) { o["build"] = -3; }, kBuild},
        ReleaseCase{"build_fraction", [](json::object& o) { o["build"] = 2.5; }, kBuild},
        ReleaseCase{"build_text", [](json::object& o) { o["build"] = "7"; }, kBuild},
        ReleaseCase{"build_integral_double", [](json::object& o) { o["build"] = 7.0; }, nullptr},
        ReleaseCase{"size_zero", [](json::object& o) { o["sizeBytes"] = 0; }, "sizeBytes must be a positive integer"},
        ReleaseCase{"size_missing", [](json::object& o) { o.erase("sizeBytes"); },
                    "sizeBytes must be a positive integer"},
        ReleaseCase{"extra_key", [](json::object& o) { o["minimumOs"] = "12"; }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleaseFromJson, TakesEveryFieldAndDefaultsTheNotes) {
    json::object entry = releaseJson(9, "2.0.0");
    entry["build"] = 9.0;
    entry["mandatory"] = true;
    const AppRelease release = AppRelease::fromJson(entry);
    EXPECT_EQ(release.platform(), "macos");
    EXPECT_EQ(release.arch(), "x64");
    EXPECT_EQ(release.channel(), "stable");
    EXPECT_EQ(release.version(), "2.0.0");
    EXPECT_EQ(release.build(), 9);
    EXPECT_EQ(release.url(), "files/veldorn-2.0.0.dmg");
    EXPECT_EQ(release.sha256(), QString(64, QLatin1Char('a')));
    EXPECT_EQ(release.sizeBytes(), 1024);
    EXPECT_TRUE(release.mandatory());
    EXPECT_EQ(release.notes(), "Исправления");

    for (const json::value& notes : {json::value(nullptr), json::value(42), json::value(json::array{}),
                                     json::value(""), json::value(false)}) {
        entry["notes"] = notes;
        EXPECT_EQ(AppRelease::fromJson(entry).notes(), "") << serializeJson(notes);
    }
    entry.erase("notes");
    EXPECT_EQ(AppRelease::fromJson(entry).notes(), "");
}

// --- the envelope and its signature ---

QByteArray goodPayload() {
    return manifestPayload(json::array{releaseJson(7), releaseJson(8, "1.2.0")});
}

struct ManifestCase {
    const char* name;
    std::function<QByteArray(const SigningKey&)> body;
    int releases; // -1: rejected
    friend void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }
};

class ManifestParse : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestParse, VerifiesThenReadsStrictly) {
    const SigningKey key = developmentKey();
    const QByteArray body = GetParam().body(key);
    if (GetParam().releases >= 0) {
        const SignedUpdateManifest manifest =
            run(SignedUpdateManifest::parse(body, key.publicKeyBase64)).take();
        EXPECT_EQ(int(manifest.releases().size()), GetParam().releases);
        return;
    }
    try {
        (void)run(SignedUpdateManifest::parse(body, key.publicKeyBase64)).take();
        ADD_FAILURE() << "accepted";
    } catch (const UpdateException& error) {
        EXPECT_EQ(error.message(), "Манифест обновлений повреждён");
        EXPECT_STREQ(error.what(), "Манифест обновлений повреждён");
    }
}

QByteArray signedPayload(const json::value& manifest, const SigningKey& key) {
    return signedEnvelope(QByteArray::fromStdString(serializeJson(manifest)), key);
}

json::object manifestWith(const char* key, json::value value) {
    json::object manifest{{"schema", 1}, {"releases", json::array{releaseJson()}}};
    manifest[key] = std::move(value);
    return manifest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestParse,
    ::testing::Values(
        ManifestCase{"valid", [](const SigningKey& k) { return signedEnvelope(goodPayload(), k); }, 2},
        ManifestCase{"empty_list", [](const SigningKey& k) { return signedEnvelope(manifestPayload({}), k); },
                     0},
        ManifestCase{"other_envelope_keys",
                     [](const SigningKey& k) {
                         QByteArray body = signedEnvelope(goodPayload(), k);
                         return body.insert(1, "\"keyId\":\"dev\",");
                     },
                     2},
        ManifestCase{
            "other_manifest_keys",
            [](const SigningKey& k) { return signedPayload(manifestWith("generatedAt", "2024"), k); }, 1},
        ManifestCase{"schema_as_1_0",
                     [](const SigningKey& k) { return signedPayload(manifestWith("schema", 1.0), k); }, 1},
        ManifestCase{"reformatted_and_signed_again",
                     [](const SigningKey& k) {
                         return signedEnvelope(goodPayload().replace(",", ", ").prepend("\n "), k);
                     },
                     2},
        ManifestCase{"signed_by_another_key",
                     [](const SigningKey&) { return signedEnvelope(goodPayload(), freshKey()); }, -1},
        ManifestCase{"payload_changed_by_one_byte",
                     [](const SigningKey& k) {
                         const QByteArray payload = goodPayload();
                         QByteArray changed = payload;
                         changed.replace("\"build\":8", "\"build\":9");
                         return envelope(changed, sign(payload, k));
                     },
                     -1},
        ManifestCase{"payload_reformatted_only",
                     [](const SigningKey& k) {
                         const QByteArray payload = goodPayload();
                         return envelope(payload + " ", sign(payload, k));
                     },
                     -1},
        ManifestCase{"signature_truncated",
                     [](const SigningKey& k) {
                         const QByteArray payload = goodPayload();
                         return envelope(payload, sign(payload, k).left(63));
                     },
                     -1},
        ManifestCase{
            "signature_missing",
            [](const SigningKey&) { return QByteArray("{\"payload\":\"") + toBase64(goodPayload()) + "\"}"; },
            -1},
        ManifestCase{"signature_not_base64",
                     [](const SigningKey& k) {
                         QByteArray body = signedEnvelope(goodPayload(), k);
                         return body.replace("\"signature\":\"", "\"signature\":\"*");
                     },
                     -1},
        ManifestCase{"payload_base64_unpadded",
                     [](const SigningKey& k) {
                         const QByteArray payload = goodPayload() + "  "; // length not a multiple of 3
                         return QByteArray("{\"payload\":\"") +
                                payload.toBase64(QByteArray::OmitTrailingEquals) + "\",\"signature\":\"" +
                                toBase64(sign(payload, k)) + "\"}";
                     },
                     -1},
        ManifestCase{"envelope_is_a_list", [](const SigningKey&) { return QByteArray("[]"); }, -1},
        ManifestCase{"body_not_json", [](const SigningKey&) { return QByteArray("<html>"); }, -1},
        ManifestCase{"body_not_utf8",
                     [](const SigningKey& k) {
                         QByteArray body = signedEnvelope(goodPayload(), k);
                         return body.insert(body.size() - 1, ",\"x\":\"\xff\"");
                     },
                     -1},
        ManifestCase{"payload_not_utf8",
                     [](const SigningKey& k) {
                         return signedEnvelope("{\"schema\":1,\"releases\":[],\"x\":\"\xc3\x28\"}", k);
                     },
                     -1},
        ManifestCase{"payload_not_json", [](const SigningKey& k) { return signedEnvelope("schema=1", k); },
                     -1},
        ManifestCase{"payload_a_list", [](const SigningKey& k) { return signedEnvelope("[]", k); }, -1},
        ManifestCase{"schema_2",
                     [](const SigningKey& k) { return signedPayload(manifestWith("schema", 2), k); }, -1},
        ManifestCase{"schema_text",
                     [](const SigningKey& k) { return signedPayload(manifestWith("schema", "1"), k); }, -1},
        ManifestCase{"schema_missing",
                     [](const SigningKey& k) {
                         return signedPayload(json::object{{"releases", json::array{}}}, k);
                     },
                     -1},
        ManifestCase{
            "releases_an_object",
            [](const SigningKey& k) { return signedPayload(manifestWith("releases", json::object{}), k); },
            -1},
        ManifestCase{
            "release_not_an_object",
            [](const SigningKey& k) {
                return signedPayload(manifestWith("releases", json::array{releaseJson(), "files/x"}), k);
            },
            -1},
        ManifestCase{"one_bad_release_among_good",
                     [](const SigningKey& k) {
                         json::object bad = releaseJson(9);
                         bad["channel"] = "beta";
                         return signedPayload(manifestWith("releases", json::array{releaseJson(), bad}), k);
                     },
                     -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManifestParse, KeepsManifestOrderAndRejectsUnusableKeys) {
    const SigningKey key = developmentKey();
    const SignedUpdateManifest manifest =
        run(SignedUpdateManifest::parse(signedEnvelope(goodPayload(), key), key.publicKeyBase64)).take();
    ASSERT_EQ(manifest.releases().size(), 2u);
    EXPECT_EQ(manifest.releases()[0].build(), 7);
    EXPECT_EQ(manifest.releases()[1].build(), 8);

    // The verification key itself must be a canonical 32-byte key; nothing else verifies.
    for (const QByteArray& publicKey : {QByteArray(), QByteArray("not base64"), key.publicKeyBase64.left(40),
                                        toBase64(QByteArray(31, 'k'))})
        EXPECT_THROW(
            (void)run(SignedUpdateManifest::parse(signedEnvelope(goodPayload(), key), publicKey)).take(),
            UpdateException)
            << publicKey.toStdString();
}

TEST(ManifestParse, FixtureKeyIsTheDevelopmentKey) {
    EXPECT_EQ(developmentKey().publicKeyBase64, QByteArray(VELDORN_DEV_UPDATE_PUBLIC_KEY))
        << "the fixture's private key must match VELDORN_DEV_UPDATE_PUBLIC_KEY";
}

TEST(Base64Strict, AcceptsOnlyCanonicalPaddedText) {
    const struct {
        const char* text;
        const char* decoded; // nullptr: rejected
    } cases[] = {
        {"QUJD", "ABC"},     {"QUI=", "AB"},    {"QQ==", "A"},         {"", ""},
        {"QQ", nullptr},     {"QQ=", nullptr},  {"QR==", nullptr},     {"Q Q==", nullptr},
        {"QUJD\n", nullptr}, {"QU-_", nullptr}, {"QQ==QQ==", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> decoded = decodeBase64Strict(c.text);
        if (c.decoded) {
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(*decoded, QByteArray(c.decoded)) << c.text;
        } else {
            EXPECT_FALSE(decoded) << c.text;
        }
    }
}

// --- the choice of release ---

AppRelease release(const char* platform, const char* arch, std::int64_t build, const char* version = "1.0") {
    json::object entry = releaseJson(build, version);
    entry["platform"] = platform;
    entry["arch"] = arch;
    return AppRelease::fromJson(entry);
}

TEST(SelectRelease, NewestBuildForThisTargetLaterEntryOnTies) {
    const UpdateTarget mac{QStringLiteral("macos"), QStringLiteral("x64")};
    const struct {
        const char* name;
        std::vector<AppRelease> releases;
        qint64 running;
        std::optional<std::pair<qint64, QString>> chosen; // build and version
    } cases[] = {
        {"nothing", {}, 6, std::nullopt},
        {"only_older_or_same", {release("macos", "x64", 5), release("macos", "x64", 6)}, 6, std::nullopt},
        {"one_newer", {release("macos", "x64", 6), release("macos", "x64", 7, "1.1")}, 6, {{7, "1.1"}}},
        {"running_build_7", {release("macos", "x64", 7, "1.1")}, 7, std::nullopt},
        {"greatest_build_wins",
         {release("macos", "x64", 9, "1.9"), release("macos", "x64", 8, "5.0")},
         6,
         {{9, "1.9"}}},
        {"tie_goes_to_later",
         {release("macos", "x64", 9, "first"), release("macos", "x64", 8),
          release("macos", "x64", 9, "second")},
         6,
         {{9, "second"}}},
        {"other_targets_never",
         {release("macos", "arm64", 20), release("windows", "x64", 21), release("android", "arm", 22),
          release("macos", "x64", 7, "mac")},
         6,
         {{7, "mac"}}},
        {"only_other_targets",
         {release("macos", "arm64", 20), release("windows", "x64", 21)},
         6,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<AppRelease> chosen = selectRelease(c.releases, mac, c.running);
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.name;
        if (chosen) {
            EXPECT_EQ(chosen->build(), c.chosen->first) << c.name;
            EXPECT_EQ(chosen->version(), c.chosen->second) << c.name;
        }
    }
}

} // namespace
} // namespace veldorn::updates
