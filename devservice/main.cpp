// devservice: the local stand-in for the system's servers, for the demo and for trying things by
// hand. Usage:
//   devservice [--port N] [--host ADDR] [--data DIR] [--https] [--keys FILE] [--size S|M|L]
//              [--seed N] [--update-key FILE] [--update-package FILE --update-version V]
//              [--offer-version V] [--tamper-update]
// --data DIR   object-storage files below DIR are served under their paths; DIR/inventory.json
//              (an envelope or a bare document) is the inventory, written from the generator
//              when missing; DIR/cloud holds the cloud documents (demo ones written when
//              missing).
// --keys FILE  the keys file whose API client id and secret the token endpoint accepts, and
//              whose SDK secret key the inventory API's token service accepts
//              (default: the application's keys file).
// --update-key FILE  the Ed25519 key (PEM) that signs the update packages, created when missing;
//              the build keeps a throwaway one whose public half the application carries
//              (default: a key made at each start, which no application trusts).
// --update-package FILE --update-version V  the Debian package every channel serves, with a
//              manifest stating version V (default: a small demonstration package).
// --offer-version V  the version check offers V as the newest version (default: the asking
//              program's own version, so every program is up to date).
// --tamper-update  every channel serves its package with one byte changed, beside the manifest
//              and signature of the package as it was: a download that fails its check.
#include "devservice/DevService.h"
#include "devservice/routes/AccountServer.h"
#include "devservice/routes/CloudDocuments.h"
#include "devservice/routes/UpdatePackages.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <sstream>

namespace {

int usage() {
    std::cerr << "usage: devservice [--port N] [--host ADDR] [--data DIR] [--https] [--keys FILE]\n"
                 "                  [--size S|M|L] [--seed N] [--update-key FILE]\n"
                 "                  [--update-package FILE --update-version V]\n"
                 "                  [--offer-version V] [--tamper-update]\n";
    return 2;
}

// Loads DIR/inventory.json, or writes the generated document there.
void useInventoryFile(devservice::DevService& service, const std::filesystem::path& dir) {
    const auto file = dir / "inventory.json";
    if (std::ifstream in{file, std::ios::binary}) {
        std::stringstream text;
        text << in.rdbuf();
        auto document = platform::json::tryParse(text.str());
        if (!document) {
            platform::printLine("devservice: " + file.string() + " is not JSON; ignored");
            return;
        }
        if (document->is_object() && document->contains("body"))
            document = (*document)["body"];
        service.inventory().setDocument(std::move(*document));
        platform::printLine("devservice: inventory from " + file.string());
        return;
    }
    // It holds the demo account's VPN password: private folders, a file only its owner reads.
    platform::Paths::ensurePrivateDirectory(dir);
    platform::replaceFileAtomically(file, *service.inventory().documentText() + "\n", 0600);
    platform::printLine("devservice: wrote the generated inventory to " + file.string());
}

} // namespace

int main(int argc, char** argv) {
    // Request bodies of up to 8 MiB come and go on many worker threads. Once such a block has
    // been freed, glibc would raise its threshold for mapping large blocks past it and serve the
    // next ones from the thread's arena, which keeps what is freed: the process would hold
    // several times what the request log keeps. Fixed, every block of 1 MiB or more is a
    // mapping of its own, given back when freed.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The small blocks a parser makes of a large body stay in the arena of the worker that read
    // it once freed, and 16 workers may each have one of their own: a few arenas are shared
    // instead, and the service trims them after each large body (see DevService).
    ::mallopt(M_ARENA_MAX, 4);

    devservice::DevService::Options options;
    options.port = 8471;
    std::filesystem::path updateKeyFile;
    std::filesystem::path updatePackageFile;
    std::string updateVersion;
    std::string offeredVersion;
    bool tamperUpdate = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--port" && hasValue) {
                options.port = std::stoi(argv[++i]);
            } else if (arg == "--host" && hasValue) {
                options.host = argv[++i];
            } else if (arg == "--data" && hasValue) {
                options.dataDir = argv[++i];
            } else if (arg == "--https") {
                options.https = true;
            } else if (arg == "--keys" && hasValue) {
                VelmoraKeys::setKeysFile(argv[++i]);
            } else if (arg == "--size" && hasValue) {
                auto size = inventorygen::parseSize(argv[++i]);
                if (!size)
                    return usage();
                options.inventory.size = *size;
            } else if (arg == "--update-key" && hasValue) {
                updateKeyFile = argv[++i];
            } else if (arg == "--update-package" && hasValue) {
                updatePackageFile = argv[++i];
            } else if (arg == "--update-version" && hasValue) {
                updateVersion = argv[++i];
            } else if (arg == "--offer-version" && hasValue) {
                offeredVersion = argv[++i];
            } else if (arg == "--tamper-update") {
                tamperUpdate = true;
            } else if (arg == "--seed" && hasValue) {
                options.inventory.seed = std::stoull(argv[++i]);
            } else {
                return usage();
            }
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (updatePackageFile.empty() != updateVersion.empty())
        return usage();
    const VelmoraKeys keys;
    options.clientId = keys.aWSClientIDMac();
    options.clientSecret = keys.aWSSecretMac();
    if (options.clientId.empty() || options.clientSecret.empty())
        platform::printLine("devservice: no API client credentials; /oauth2/token refuses all");
    options.zephSecretKey = keys.zephSecretKeyMac();
    if (options.zephSecretKey.empty())
        platform::printLine(
            "devservice: no SDK secret key; the inventory token service refuses all");

    // Stop on SIGINT or SIGTERM: block them before any thread starts, then wait for one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        devservice::DevService service(options);
        if (!options.dataDir.empty()) {
            useInventoryFile(service, options.dataDir);
            service.state<devservice::CloudDocuments>().useFolder(options.dataDir / "cloud");
        }
        service.state<devservice::AccountServer>().setPasswordKey(keys.passwordKeyMac());
        if (keys.passwordKeyMac().empty())
            platform::printLine("devservice: no password key; e-mail sign-in cannot fetch VPN "
                                "passwords");
        if (!updateKeyFile.empty()) {
            std::string problem;
            if (auto key = platform::codesign::SigningKey::loadOrCreate(updateKeyFile, problem))
                service.state<devservice::UpdatePackages>().setSigningKey(std::move(*key));
            else
                platform::printLine("devservice: no update key from " + updateKeyFile.string() +
                                    ": " + problem);
        }
        if (!updatePackageFile.empty()) {
            std::ifstream in(updatePackageFile, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (!in || bytes.str().empty()) {
                platform::printLine("devservice: cannot read the update package " +
                                    updatePackageFile.string());
                return 1;
            }
            service.state<devservice::UpdatePackages>().servePackage(bytes.str(), updateVersion);
            platform::printLine("devservice: serving " + updatePackageFile.string() +
                                " as the update to version " + updateVersion);
        }
        if (tamperUpdate) {
            service.state<devservice::UpdatePackages>().tamperPackages();
            platform::printLine("devservice: serving tampered update packages");
        }
        if (!offeredVersion.empty()) {
            service.state<devservice::AccountServer>().setVersionOffer(
                platform::json::Json{{"live_version", offeredVersion},
                                     {"forced_version", "0.0.0"},
                                     {"release_notes_url", service.url("/release-notes")}});
            platform::printLine("devservice: offering version " + offeredVersion);
        }
        platform::printLine("devservice: update packages signed by the key " +
                            platform::crypto::base64Encode(
                                service.state<devservice::UpdatePackages>().publicKey()));
        platform::printLine("devservice: listening on " + service.baseUrl());
        // The demo's sign-in: made-up accounts of this local stand-in, never real ones.
        const auto demo = devservice::AccountServer::demoSignIn();
        const auto email = devservice::AccountServer::demoEmailSignIn();
        platform::printLine("devservice: demo sign-in: user name " + demo.username + ", password " +
                            demo.password);
        platform::printLine("devservice: demo e-mail sign-in (two VPN accounts): " +
                            email.username + ", password " + email.password);
        if (auto ca = service.caFile())
            platform::printLine("devservice: test CA certificate at " + ca->string());
        int received = 0;
        sigwait(&signals, &received);
        platform::printLine("devservice: stopping");
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
