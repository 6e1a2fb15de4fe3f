// Fuzz target for what the updater reads from outside: the envelope as sent, and (signed here with
// the development key, so that the signature check lets it through) the manifest payload itself.
// Every input must end in a manifest or an UpdateException, never anything else.
#include "signed_update_manifest.h"
#include "support/manifest_signing.h"
#include "task_runner.h"
#include "update_crypto.h"
#include "update_exception.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace veldorn::updates;

namespace {

void parseOrReject(const QByteArray& body, const QByteArray& publicKey) {
    try {
        const SignedUpdateManifest manifest =
            veldorn::testing::run(SignedUpdateManifest::parse(body, publicKey)).take();
        for (const AppRelease& release : manifest.releases())
            if (release.build() < 1 || release.sizeBytes() < 1 || release.sha256().size() != 64 ||
                !release.url().startsWith(QLatin1String("files/")) ||
                release.channel() != QLatin1String("stable"))
                std::abort(); // an entry that breaks the rules got through
    } catch (const UpdateException& error) {
        if (error.message() != QStringLiteral("Манифест обновлений повреждён"))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testing::SigningKey key = testing::developmentKey();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)decodeBase64Strict(std::string_view(input.constData(), std::size_t(input.size())));
    parseOrReject(input, key.publicKeyBase64);
    parseOrReject(testing::signedEnvelope(input, key), key.publicKeyBase64);
    return 0;
}

// Replays files or folders of files through the target; a crash or sanitizer report fails the run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i]))
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                files.push_back(entry.path());
        else
            files.emplace_back(argv[i]);
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::cout << "replayed " << replayed << " inputs\n";
    return replayed > 0 ? 0 : 1;
}
