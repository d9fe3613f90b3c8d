// Signs executables with the installation's signing key (created when missing), or writes the
// signed manifest of an update package with the update key:
//   velmora-sign --key KEYFILE --identifier ID --version VERSION EXECUTABLE...
//   velmora-sign --key KEYFILE --package PACKAGE --channel CHANNEL --version VERSION
// The first form signs each executable as the program ID of the package of VERSION. The second
// form writes PACKAGE.manifest (channel, version and SHA-256 of the package) and
// PACKAGE.manifest.sig (the manifest's Ed25519 signature), which the application checks before
// it hands the package to the installer.
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "platform/codesign/UpdateManifest.h"
#include "platform/posix/AtomicFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: velmora-sign --key KEYFILE --identifier ID --version VERSION "
                         "EXECUTABLE...\n"
                         "       velmora-sign --key KEYFILE --package PACKAGE --channel CHANNEL "
                         "--version VERSION\n");
    return 2;
}

int fail(const std::string& problem) {
    std::fprintf(stderr, "velmora-sign: %s\n", problem.c_str());
    return 1;
}

int signPackage(const std::string& keyFile, const std::string& package, const std::string& channel,
                const std::string& version) {
    // An update key is never made here: a package signed with a new key helps nobody.
    const auto key = platform::codesign::SigningKey::load(keyFile);
    if (!key)
        return fail("no Ed25519 key in " + keyFile);
    std::ifstream in(package, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in)
        return fail("cannot read " + package);
    const auto manifest = platform::codesign::UpdateManifest::of(bytes.str(), channel, version);
    if (const auto problem = manifest.problem())
        return fail(*problem);
    const std::string text = manifest.encoded();
    const auto signature = key->sign(platform::crypto::Bytes(text.begin(), text.end()));
    if (auto problem = platform::replaceFileAtomically(package + ".manifest", text, 0644))
        return fail(*problem);
    if (auto problem = platform::replaceFileAtomically(
            package + ".manifest.sig", std::string(signature.begin(), signature.end()), 0644))
        return fail(*problem);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string keyFile, package, channel, version, identifier;
    std::vector<std::string> executables;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--key" && hasValue)
            keyFile = argv[++i];
        else if (argument == "--package" && hasValue)
            package = argv[++i];
        else if (argument == "--identifier" && hasValue)
            identifier = argv[++i];
        else if (argument == "--channel" && hasValue)
            channel = argv[++i];
        else if (argument == "--version" && hasValue)
            version = argv[++i];
        else if (argument.starts_with("--"))
            return usage();
        else
            executables.push_back(argument);
    }
    if (keyFile.empty())
        return usage();
    if (!package.empty()) {
        if (channel.empty() || version.empty() || !identifier.empty() || !executables.empty())
            return usage();
        return signPackage(keyFile, package, channel, version);
    }
    if (executables.empty() || identifier.empty() || version.empty() || !channel.empty())
        return usage();
    std::string error;
    const auto key = platform::codesign::SigningKey::loadOrCreate(keyFile, error);
    if (!key)
        return fail(error);
    for (const auto& executable : executables) {
        if (const auto problem =
                platform::codesign::signExecutable(executable, *key, identifier, version))
            return fail(*problem);
    }
    return 0;
}
