/*
 * Installs the helper with its signature, its two systemd units and its client group below a
 * chosen root, and removes the files again. An installation opens and checks the source and
 * compares versions before it writes anything; the open descriptor and the signature read then
 * travel in one Source to the steps that copy them. The steps hand back an error or nothing, and
 * the first error ends the run. Below "/" systemd is also told to reload, stop and start units,
 * while below another root only the files there change.
 */
#include "frameworks/ZephHelperFramework/HelperInstaller.h"

#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "frameworks/ZephHelperFramework/HelperUnits.h"
#include "helpertool/HelperInfo.h"
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/PackageVersion.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/Process.h"
#include "platform/posix/TrustedTree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::UniqueFd;
using platform::codesign::CodeSignature;

namespace zephhelper {

namespace {

constexpr const char* errorDomain = "HelperInstaller";

// missingFile, untrustedSource and olderVersion arise before anything is written. badSignature can
// also come later, when the finished copy is checked against the signature.
enum ErrorCode {
    missingFile = 1,
    cannotInstall = 2,
    toolFailed = 3,
    untrustedSource = 4,
    badSignature = 5,
    olderVersion = 6
};

// Larger than any helper built (about 11 MiB with its debugging information); nothing larger
// is read.
constexpr off_t maxHelperSize = off_t(1) << 30;

// Joining an absolute path with / would discard the root, so the leading slash is dropped first:
// "/srv/image" and "/usr/lib/x" give "/srv/image/usr/lib/x".
fs::path belowRoot(const fs::path& root, const fs::path& path) {
    return root / path.relative_path();
}

platform::Error installError(int code, std::string message) {
    return platform::Error(errorDomain, code, std::move(message));
}

// The source's helper and its signature, opened after checking that nobody but root and the
// user who asked can change them, and the signature read.
struct Source {
    // An open descriptor, not a path: what is copied later is the file that was checked, even if
    // its name has come to mean another one.
    UniqueFd helper;
    CodeSignature signature;
};

// Fills `source` only once every check has passed; after an error it is as the caller left it.
std::optional<platform::Error> openSource(const HelperInstaller::Layout& layout, Source& source) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    const platform::TrustedTree tree(layout.sourceOwner);
    std::string problem;
    const auto untrusted = [&layout](const std::string& why) {
        return installError(untrustedSource, "the helper's files in " + layout.sourceDir.string() +
                                                 " cannot be trusted: " + why);
    };
    std::error_code ec;
    // Asked first so that an absent folder is reported as missing rather than as untrusted.
    if (!fs::is_directory(layout.sourceDir, ec))
        return installError(missingFile, "missing " + layout.sourceDir.string());
    const UniqueFd dir = tree.openTop(layout.sourceDir, problem);
    if (!dir)
        return untrusted(problem);
    UniqueFd files[2];
    const std::string names[2] = {id, id + ".sig"};
    for (int i = 0; i < 2; ++i) {
        struct stat info {};
        // This look only tells a missing file from one that cannot be trusted. It does not follow
        // a link, so a dangling one counts as present and is left to the opening below.
        if (::fstatat(dir.get(), names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return installError(missingFile, "missing " + (layout.sourceDir / names[i]).string());
        // O_NONBLOCK keeps the opening from hanging when the name belongs to a FIFO that nobody
        // writes to.
        files[i] = tree.openBelow(dir.get(), names[i], problem, O_RDONLY | O_NONBLOCK);
        if (!files[i])
            return untrusted(problem);
        // Asked again of the opened file, since the name may have been given to another file after
        // the first look; the size below comes from this answer too.
        if (::fstat(files[i].get(), &info) != 0 || !S_ISREG(info.st_mode))
            return untrusted(names[i] + " is not a regular file");
        if (info.st_size > maxHelperSize)
            return installError(cannotInstall, names[i] + " is larger than a helper can be");
    }
    auto signature =
        platform::codesign::readSignature(files[1].get(), layout.sourceDir / names[1], problem);
    if (!signature)
        return installError(badSignature, problem);
    auto own = platform::codesign::ownSigners(problem);
    if (!own)
        return installError(badSignature,
                            "the installer's own signature does not hold: " + problem);
    // The signers are compared with those of the running program, so no list of accepted signers
    // is kept here.
    if (signature->signers != *own)
        return installError(badSignature, "the helper in " + layout.sourceDir.string() +
                                              " is not signed like its installer");
    // Signed by the same hands is not enough: any of their programs could pose as the daemon.
    if (signature->identifier != id)
        return installError(badSignature, "the program in " + layout.sourceDir.string() +
                                              " is signed as " + signature->identifier +
                                              ", not as the helper " + id);
    source.helper = std::move(files[0]);
    source.signature = std::move(*signature);
    return std::nullopt;
}

// Copies the helper to a file beside `target` that only root can reach, checks the copy's bytes
// against the signature (the source may change while it is read) and renames it into place, so
// a running daemon or systemd never sees half a file.
std::optional<platform::Error> placeHelper(const Source& source, const fs::path& target) {
    std::error_code ec;
    // A failure is not looked at here: without the folder mkostemp fails next and reports it.
    fs::create_directories(target.parent_path(), ec);
    // In the target's own folder, because rename replaces a file in one step only within one file
    // system. mkostemp writes the chosen name into this string, which the clean-up and the rename
    // then use.
    std::string temporary = target.string() + ".XXXXXX";
    UniqueFd copy(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!copy)
        return installError(cannotInstall,
                            "cannot install " + target.string() + ": " + std::strerror(errno));
    // Each failure from here on goes through this, so no partial copy stays behind. The error is
    // built before the call, so unlink cannot change the errno it reports.
    const auto fail = [&temporary](platform::Error error) {
        ::unlink(temporary.c_str());
        return error;
    };
    char buffer[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(source.helper.get(), buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(installError(cannotInstall, "cannot read the helper: " +
                                                        std::string(std::strerror(errno))));
        if (n == 0)
            break;
        // The size was checked when the source was opened, but the file may have grown since;
        // checking before the write keeps the copy within the limit too.
        if (offset + n > maxHelperSize)
            return fail(installError(cannotInstall, "the helper grew while it was read"));
        // write may take less than it is given: of 65536 bytes read, a first write of 40000 leaves
        // 25536, sent from position 40000 on.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(copy.get(), buffer + written, std::size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure as well, since trying again without progress could loop for
            // ever.
            if (w <= 0)
                return fail(installError(cannotInstall, "cannot install " + target.string() + ": " +
                                                            std::strerror(errno)));
            written += w;
        }
        offset += n;
    }
    const auto digest = platform::codesign::fileDigest(copy.get());
    if (!digest)
        return fail(installError(cannotInstall, "cannot read " + temporary));
    if (auto problem = platform::codesign::signatureProblem(source.signature, *digest))
        return fail(installError(badSignature, *problem + ": the helper to install"));
    // The order matters: mkostemp made the file for its owner alone, and it opens to others only
    // after its bytes were checked. fsync comes before the rename so that a crash does not leave
    // the target's name on a file whose data never reached the disk.
    if (::fchmod(copy.get(), 0755) != 0 || ::fsync(copy.get()) != 0 ||
        ::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(installError(cannotInstall, "cannot install " + target.string() + ": " +
                                                    std::strerror(errno)));
    return std::nullopt;
}

// The signature of a helper installed at `helper`, when one reads there.
std::optional<CodeSignature> installedSignature(const fs::path& helper) {
    const fs::path file = platform::codesign::signatureFileFor(helper);
    // A signature that is absent, a link or unreadable gives nothing, and the caller then has no
    // version to compare with.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    std::string problem;
    return fd ? platform::codesign::readSignature(fd.get(), file, problem) : std::nullopt;
}

// Why `source` may not replace the helpers installed below the layout's root (the one an
// earlier installation put in place, and the Debian package's, which the installed units would
// shadow): it is of an older package. Nothing when it may.
std::optional<platform::Error> downgrade(const HelperInstaller::Layout& layout,
                                         const Source& source) {
    for (const fs::path& helper : {HelperInstaller::helperPath(layout.root),
                                   belowRoot(layout.root, locations::packagedHelperPath)}) {
        // Only a strictly older source is refused; the same version may be installed again, which
        // replaces the files in place.
        const auto installed = installedSignature(helper);
        if (installed && platform::codesign::comparePackageVersions(source.signature.version,
                                                                    installed->version) < 0)
            return installError(olderVersion, "the helper in " + layout.sourceDir.string() +
                                                  " is of version " + source.signature.version +
                                                  ", older than the " + installed->version +
                                                  " installed at " + helper.string());
    }
    return std::nullopt;
}

std::optional<platform::Error> placeText(const fs::path& target, std::string_view text) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (auto problem = platform::replaceFileAtomically(target, text, 0644))
        return installError(cannotInstall, *problem);
    return std::nullopt;
}

// Runs `tool` with its path as the first argument and turns an exit status other than 0 into an
// error with the whole command and what it wrote to standard error.
std::optional<platform::Error> runTool(const fs::path& tool, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tool.string());
    const auto result = platform::runProcess(arguments);
    if (result.exitStatus == 0)
        return std::nullopt;
    std::string command;
    for (const auto& argument : arguments)
        command += (command.empty() ? "" : " ") + argument;
    return installError(toolFailed, command + " failed (" + std::to_string(result.exitStatus) +
                                        "): " + result.standardError);
}

// systemctl's arguments, for the system itself or for another root.
std::vector<std::string> systemctlArguments(const HelperInstaller::Layout& layout,
                                            std::vector<std::string> arguments) {
    // With --root, systemctl works on the unit files below that folder and does not speak to the
    // running systemd.
    if (layout.root != "/")
        arguments.insert(arguments.begin(), "--root=" + layout.root.string());
    return arguments;
}

// The client group, with the user who asked for the installation as a member. Below another
// root, the group files there are changed.
std::optional<platform::Error> addClientGroup(const HelperInstaller::Layout& layout) {
    // Stays empty for the system itself, so the insertions below add nothing there.
    std::vector<std::string> prefix;
    if (layout.root != "/")
        prefix = {"--prefix", layout.root.string()};
    // --force makes groupadd succeed when the group exists already, so an installation can be
    // repeated.
    std::vector<std::string> groupadd{"--system", "--force"};
    groupadd.insert(groupadd.end(), prefix.begin(), prefix.end());
    // The "--" ends the options: a name that begins with a dash is still read as a name.
    groupadd.insert(groupadd.end(), {"--", layout.group});
    if (auto error = runTool(layout.groupadd, groupadd))
        return error;
    if (layout.member.empty())
        return std::nullopt;
    // Without --append, --groups would replace the user's other supplementary groups instead of
    // adding this one.
    std::vector<std::string> usermod{"--append", "--groups", layout.group};
    usermod.insert(usermod.end(), prefix.begin(), prefix.end());
    usermod.insert(usermod.end(), {"--", layout.member});
    return runTool(layout.usermod, usermod);
}

} // namespace

fs::path HelperInstaller::helperPath(const fs::path& root) {
    return belowRoot(root, locations::installedHelperPath);
}

fs::path HelperInstaller::unitDirectory(const fs::path& root) {
    return belowRoot(root, locations::installedUnitDirectory);
}

// Needs both the packaged helper and its socket unit; a path that cannot be examined counts as
// absent.
bool HelperInstaller::packageInstalled(const fs::path& root) {
    std::error_code ec;
    return fs::exists(belowRoot(root, locations::packagedHelperPath), ec) &&
           fs::exists(belowRoot(root, locations::packagedUnitDirectory) /
                          (std::string(HelperInfo::CFBundleIdentifier) + ".socket"),
                      ec);
}

// A step that fails leaves what earlier steps placed, and a later run replaces it.
std::optional<platform::Error> HelperInstaller::install(const Layout& layout) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    const fs::path helper = helperPath(layout.root);
    const fs::path units = unitDirectory(layout.root);
    Source source;
    if (auto error = openSource(layout, source))
        return error;
    if (auto error = downgrade(layout, source))
        return error;
    if (auto error = placeHelper(source, helper))
        return error;
    // Written from the signature that was read and checked, not copied again from the source
    // folder, which may have changed meanwhile.
    if (auto error =
            placeText(platform::codesign::signatureFileFor(helper), source.signature.text()))
        return error;
    if (auto error = placeText(units / (id + ".socket"), units::socket))
        return error;
    if (auto error = placeText(units / (id + ".service"), units::service))
        return error;

    // Comes before the socket is enabled, so a failure with the group or its member ends the run
    // before systemd is told anything.
    if (auto error = addClientGroup(layout))
        return error;

    if (layout.root != "/")
        return runTool(layout.systemctl, systemctlArguments(layout, {"enable", id + ".socket"}));
    // systemd must read the new unit files before the commands below act on them.
    if (auto error = runTool(layout.systemctl, {"daemon-reload"}))
        return error;
    // An older daemon that still runs ends now; the next client starts the new one.
    runTool(layout.systemctl, {"stop", id + ".service"});
    return runTool(layout.systemctl, {"enable", "--now", id + ".socket"});
}

// With no file of an installation present this succeeds without running a tool, and a packaged
// helper is left as it is. `removed`, when given, also lists what went before a failure. The
// client group and its members stay.
std::optional<platform::Error> HelperInstaller::uninstall(const Layout& layout,
                                                          std::vector<fs::path>* removed) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    const fs::path helper = helperPath(layout.root);
    const fs::path socket = unitDirectory(layout.root) / (id + ".socket");
    std::vector<fs::path> present;
    std::error_code ec;
    // The link itself is examined, not what it points to, so a dangling link is found and removed
    // too.
    for (const fs::path& file : {helper, platform::codesign::signatureFileFor(helper), socket,
                                 unitDirectory(layout.root) / (id + ".service")})
        if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
            present.push_back(file);
    if (present.empty())
        return std::nullopt;

    // Both are stopped together, as a socket left listening could start the service again for the
    // next client. The result is ignored: a unit that is not loaded must not hinder the removal.
    if (layout.root == "/")
        runTool(layout.systemctl, {"stop", id + ".socket", id + ".service"});
    // Disabling reads the unit file, so it has to happen before the files go, and it is skipped
    // when a partial installation has no socket unit.
    if (fs::exists(socket, ec)) {
        if (auto error =
                runTool(layout.systemctl, systemctlArguments(layout, {"disable", id + ".socket"})))
            return error;
    }
    for (const fs::path& file : present) {
        // remove gives false without an error when the file has vanished meanwhile; that counts as
        // removed.
        if (!fs::remove(file, ec) && ec)
            return installError(cannotInstall,
                                "cannot remove " + file.string() + ": " + ec.message());
        if (removed)
            removed->push_back(file);
    }
    // Makes systemd forget the units just deleted, so that the name leads to the package's unit,
    // if there is one, when it is enabled below.
    if (layout.root == "/") {
        if (auto error = runTool(layout.systemctl, {"daemon-reload"}))
            return error;
    }
    // The package's socket, whose enabling the disabling above undid, serves again.
    if (!packageInstalled(layout.root))
        return std::nullopt;
    return runTool(layout.systemctl,
                   layout.root == "/" ? std::vector<std::string>{"enable", "--now", id + ".socket"}
                                      : systemctlArguments(layout, {"enable", id + ".socket"}));
}

} // namespace zephhelper
