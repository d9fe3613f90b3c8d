/*
 * Builds a channel's update in three layers: the package bytes, a manifest computed from them, and
 * a signature computed from the manifest. Each layer first looks for bytes set for that channel
 * and otherwise derives its answer from the layer below, so a replaced package also changes the
 * manifest and signature unless those are replaced too. The archives are assembled in memory,
 * without a packaging tool. One mutex guards the key, version and replacements; it is not
 * recursive, so a method must release it before calling another that locks.
 */
#include "devservice/routes/UpdatePackages.h"

#include "devservice/DevService.h"
#include "devservice/routes/RouteModules.h"
#include "platform/codesign/UpdateManifest.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace devservice {

namespace {

constexpr std::array<const char*, 4> channels = {"QA", "Alpha", "Beta", "Production"};

// One member of a "ustar" archive: its header block, then the data padded to whole blocks.
void appendTarEntry(std::string& tar, const std::string& name, const std::string& data,
                    bool directory) {
    // Starts as all zeros, so a field shorter than its slot is already NUL-padded and unset fields
    // stay empty.
    std::array<char, 512> header{};
    // Copies at most the slot's size: a name over 100 bytes would be cut, not spill into the mode
    // field.
    auto field = [&header](std::size_t offset, std::size_t size, const std::string& text) {
        std::memcpy(header.data() + offset, text.data(), std::min(size, text.size()));
    };
    // Fills all but the last byte with zero-padded octal digits; snprintf puts its NUL in that
    // last byte. For example, 0644 in 8 bytes becomes "0000644" and a NUL.
    auto octal = [&header](std::size_t offset, std::size_t size, unsigned long long value) {
        std::snprintf(header.data() + offset, size, "%0*llo", int(size - 1), value);
    };
    field(0, 100, name);
    octal(100, 8, directory ? 0755 : 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, directory ? 0 : data.size());
    // A fixed time keeps the archive identical on every build. The package and its manifest are
    // built in separate requests, so a current time here would make the hash disagree with the
    // download.
    octal(136, 12, 1735689600); // 2025-01-01
    header[156] = directory ? '5' : '0';
    // The explicit length keeps the NUL that belongs to the magic; built from the literal alone,
    // the string would end before it.
    field(257, 6, std::string("ustar\0", 6));
    field(263, 2, "00");
    field(265, 32, "root");
    field(297, 32, "root");
    // The checksum is defined over the header with its own field read as spaces, so this must come
    // after every other field is set and before the sum.
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : header)
        sum += static_cast<unsigned char>(c);
    // Six digits are enough: 512 bytes of 255 give 130560, which is 377000 in octal. The NUL lands
    // at offset 154, just before the closing space.
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    header[155] = ' ';
    tar.append(header.data(), header.size());
    if (directory)
        return;
    tar += data;
    // The outer remainder avoids a whole extra block when the data already fits: 512 bytes need 0
    // bytes of padding, 100 bytes need 412.
    tar.append((512 - data.size() % 512) % 512, '\0');
}

std::string finishedTar(std::string tar) {
    // Two zero blocks mark the end of a tar archive.
    tar.append(1024, '\0');
    return tar;
}

// One member of an "ar" archive as Debian packages use it.
void appendArMember(std::string& ar, const std::string& name, const std::string& data) {
    // The columns add up to 16 + 12 + 6 + 6 + 8 + 10 + 2 = 60 characters; the 61st is snprintf's
    // NUL, which is left out of the archive.
    char header[61];
    std::snprintf(header, sizeof header, "%-16s%-12d%-6d%-6d%-8s%-10zu`\n", name.c_str(),
                  1735689600, 0, 0, "100644", data.size());
    ar.append(header, 60);
    ar += data;
    // Members start at even offsets. The padding byte is not counted in the size written in the
    // header.
    if (data.size() % 2)
        ar += '\n';
}

} // namespace

UpdatePackages::UpdatePackages() : key_(platform::codesign::SigningKey::generate()) {}

// The match is exact, including case: "Beta" is a channel, "beta" is not.
bool UpdatePackages::isChannel(const std::string& channel) {
    for (const char* known : channels)
        if (channel == known)
            return true;
    return false;
}

// The result depends only on the arguments, so repeated calls give the same bytes. Version
// "99.0.0" on "Beta" becomes "99.0.0~demo.beta", which Debian's ordering places before plain
// "99.0.0".
std::string UpdatePackages::demoPackage(const std::string& channel, const std::string& version) {
    std::string lower = channel;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string control = "Package: velmora-demo-update\n"
                                "Version: " +
                                version + "~demo." + lower +
                                "\n"
                                "Architecture: all\n"
                                "Maintainer: Velmora developers <dev@velmora.test>\n"
                                "Description: demonstration update of the local stand-in service\n"
                                " It installs a read-me and a filler file, and nothing else.\n";
    std::string controlTar;
    appendTarEntry(controlTar, "./", {}, true);
    appendTarEntry(controlTar, "./control", control, false);

    std::string filler(500 * 1024, '\0');
    // The channel names differ in length, so each channel gets different filler: the first byte is
    // 4 for "Beta" and 5 for "Alpha".
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i] = char((i * 131 + channel.size()) % 251);
    const std::string doc = "./usr/share/doc/velmora-demo-update/";
    std::string dataTar;
    // Parent directories come before what they contain, so that unpacking in order finds each one
    // in place.
    for (const char* dir : {"./", "./usr/", "./usr/share/", "./usr/share/doc/"})
        appendTarEntry(dataTar, dir, {}, true);
    appendTarEntry(dataTar, doc, {}, true);
    appendTarEntry(dataTar, doc + "README",
                   "The " + channel + " channel's demonstration update of devservice.\n", false);
    appendTarEntry(dataTar, doc + "filler", filler, false);

    std::string deb = "!<arch>\n";
    // The order of the members is part of the Debian format: the version member first, then
    // control, then data.
    appendArMember(deb, "debian-binary", "2.0\n");
    appendArMember(deb, "control.tar", finishedTar(std::move(controlTar)));
    appendArMember(deb, "data.tar", finishedTar(std::move(dataTar)));
    return deb;
}

void UpdatePackages::setSigningKey(platform::codesign::SigningKey key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

platform::crypto::Bytes UpdatePackages::publicKey() const {
    std::lock_guard lock(mutex_);
    return key_.publicKey();
}

// Bytes set for the channel win over the package shared by all channels, and that wins over the
// demo package.
std::optional<std::string> UpdatePackages::package(const std::string& channel) const {
    if (!isChannel(channel))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    if (auto it = packages_.find(channel); it != packages_.end())
        return it->second;
    if (servedPackage_)
        return servedPackage_;
    return demoPackage(channel, version_);
}

std::optional<std::string> UpdatePackages::manifest(const std::string& channel) const {
    if (!isChannel(channel))
        return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (auto it = manifests_.find(channel); it != manifests_.end())
            return it->second;
    }
    // Called with the lock released, because package() takes it again. The result has a value,
    // since the channel was checked above.
    const std::string bytes = *package(channel);
    std::lock_guard lock(mutex_);
    return platform::codesign::UpdateManifest::of(bytes, channel, version_).encoded();
}

std::optional<std::string> UpdatePackages::signature(const std::string& channel) const {
    if (!isChannel(channel))
        return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (auto it = signatures_.find(channel); it != signatures_.end())
            return it->second;
    }
    // Signs the manifest as served, so one put in place with setManifest() still gets a matching
    // signature.
    const std::string bytes = *manifest(channel);
    std::lock_guard lock(mutex_);
    const auto signature = key_.sign(platform::crypto::Bytes(bytes.begin(), bytes.end()));
    return std::string(signature.begin(), signature.end());
}

// The version also goes into the manifests made for channels that have their own bytes from
// setPackage().
void UpdatePackages::servePackage(std::string bytes, std::string version) {
    std::lock_guard lock(mutex_);
    servedPackage_ = std::move(bytes);
    version_ = std::move(version);
}

void UpdatePackages::setPackage(const std::string& channel, std::optional<std::string> bytes) {
    std::lock_guard lock(mutex_);
    if (bytes)
        packages_[channel] = std::move(*bytes);
    else
        packages_.erase(channel);
}

void UpdatePackages::setManifest(const std::string& channel, std::optional<std::string> bytes) {
    std::lock_guard lock(mutex_);
    if (bytes)
        manifests_[channel] = std::move(*bytes);
    else
        manifests_.erase(channel);
}

void UpdatePackages::setSignature(const std::string& channel, std::optional<std::string> bytes) {
    std::lock_guard lock(mutex_);
    if (bytes)
        signatures_[channel] = std::move(*bytes);
    else
        signatures_.erase(channel);
}

void UpdatePackages::tamperPackages() {
    for (const char* channel : channels) {
        // The manifest is pinned before the package changes; otherwise it would be computed from
        // the altered bytes and match them.
        setManifest(channel, manifest(channel));
        auto bytes = *package(channel);
        // Flips the lowest bit and keeps the length, so only a check of the content can notice.
        // The package must not be empty. A second call flips the bit back.
        bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
        setPackage(channel, std::move(bytes));
    }
}

void registerUpdateRoutes(DevService& service) {
    enum class File { package, manifest, signature };
    auto serve = [&service](File file, std::string suffix) {
        // The returned handler outlives this call, so it copies the file kind and suffix; the
        // service is held by reference and must outlive its routes.
        return [&service, file, suffix](const Request& request) {
            const std::string& channel = request.pathParams.at("channel");
            auto& packages = service.state<UpdatePackages>();
            const auto bytes = file == File::package    ? packages.package(channel)
                               : file == File::manifest ? packages.manifest(channel)
                                                        : packages.signature(channel);
            if (!bytes)
                return Response::text("NoSuchKey", 404);
            // The name a careless client would write to: never to be followed.
            const std::string suggested = "../Velmora.deb" + suffix;
            const char* type = file == File::package    ? "application/vnd.debian.binary-package"
                               : file == File::manifest ? "application/json"
                                                        : "application/octet-stream";
            return Response{200,
                            type,
                            {{"Content-Disposition", "attachment; filename=\"" + suggested + "\""}},
                            *bytes};
        };
    };
    service.addRoute({.method = "GET",
                      .path = "/assets/mac-2.0/packages/:channel/Velmora.deb",
                      .handler = serve(File::package, "")});
    service.addRoute({.method = "GET",
                      .path = "/assets/mac-2.0/packages/:channel/Velmora.deb.manifest",
                      .handler = serve(File::manifest, ".manifest")});
    service.addRoute({.method = "GET",
                      .path = "/assets/mac-2.0/packages/:channel/Velmora.deb.manifest.sig",
                      .handler = serve(File::signature, ".manifest.sig")});
}

} // namespace devservice
