#pragma once

#include "platform/codesign/SigningKey.h"
#include "platform/crypto/Crypto.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devservice {

// The application's update packages as the package bucket serves them below
// "/assets/mac-2.0/packages/<channel>/": "Velmora.deb", the package of each build channel ("QA",
// "Alpha", "Beta", "Production"); "Velmora.deb.manifest", its signed statement of channel,
// version and hash (platform::codesign::UpdateManifest); and "Velmora.deb.manifest.sig", the
// manifest's detached Ed25519 signature (64 bytes) by the service's update key. The package is a
// small but real Debian package of devservice's own unless one is given (the demo passes the
// project's package); the key is made at start unless one is given (the demo passes the build's
// throwaway key, whose public half the application carries). Tests can serve other bytes in
// place of a channel's package, manifest or signature.
class UpdatePackages {
public:
    UpdatePackages();

    static constexpr const char* defaultVersion = "99.0.0";

    static bool isChannel(const std::string& channel);
    // The demo package of a channel: "velmora-demo-update" of the given version, which installs
    // a read-me and a filler file (about half a megabyte in all, so that a download takes a
    // while).
    static std::string demoPackage(const std::string& channel,
                                   const std::string& version = defaultVersion);

    void setSigningKey(platform::codesign::SigningKey key);
    // The key's 32-byte public half.
    platform::crypto::Bytes publicKey() const;

    // What the bucket serves for a channel; nothing for an unknown channel.
    std::optional<std::string> package(const std::string& channel) const;
    std::optional<std::string> manifest(const std::string& channel) const;
    std::optional<std::string> signature(const std::string& channel) const;

    // The package every channel serves (with a manifest of this version) in place of the demo
    // package.
    void servePackage(std::string bytes, std::string version);
    // Serves these bytes for the channel's package (its manifest and signature made as usual),
    // manifest (signed as usual) or signature; nothing goes back to the defaults.
    void setPackage(const std::string& channel, std::optional<std::string> bytes);
    void setManifest(const std::string& channel, std::optional<std::string> bytes);
    void setSignature(const std::string& channel, std::optional<std::string> bytes);
    // Serves every channel's package with its last byte changed, beside the manifest (and so the
    // signature) of the package as it was.
    void tamperPackages();

private:
    mutable std::mutex mutex_;
    platform::codesign::SigningKey key_;
    std::optional<std::string> servedPackage_;
    std::string version_ = defaultVersion;
    std::map<std::string, std::string> packages_;
    std::map<std::string, std::string> manifests_;
    std::map<std::string, std::string> signatures_;
};

} // namespace devservice
