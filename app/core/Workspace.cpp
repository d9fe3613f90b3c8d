/*
 * Puts one gate in front of everything the application hands to the desktop. Each public opener
 * checks its input, prints a line and answers false on refusal, and otherwise calls a protected
 * hook (open, launch or openFile) and passes its answer back. Implementations supply just the
 * hooks, so a new way to open something needs its check here. The current implementation sits in a
 * file-level holder, which shared reads and install sets.
 */
#include "app/core/Workspace.h"

#include "app/core/DesktopEntry.h"
#include "app/core/StringHelpers.h"
#include "app/core/URLComponents.h"
#include "app/core/WebPageAddress.h"
#include "platform/installed/Installed.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Answers false for everything; in place until the application installs its workspace.
class RefusingWorkspace final : public Workspace {
protected:
    bool open(const std::string& address) override {
        platform::printLine("Workspace: no desktop to open " + platform::addressForLog(address));
        return false;
    }
    bool launch(const fs::path& program, const std::vector<std::string>&) override {
        platform::printLine("Workspace: no desktop to start " + program.string());
        return false;
    }
    bool openFile(const fs::path& file) override {
        platform::printLine("Workspace: no desktop to open " + file.string());
        return false;
    }
};

platform::Installed<Workspace> installedWorkspace;

} // namespace

// Plain http is left to WebPageAddress, which accepts it for a loopback base; https needs a host
// but may name any.
bool Workspace::isOpenableAddress(std::string_view address) {
    const auto url = URLComponents::parse(address);
    if (!url)
        return false;
    // The product's own pages where the run-time settings put them (a local devservice).
    if (asciiLowercased(url->scheme()) == "http")
        return !WebPageAddress::problem(address);
    if (asciiLowercased(url->scheme()) != "https")
        return false;
    // An authority with a host: "https://" followed by something before the path.
    const std::string_view rest = address.substr(url->scheme().size() + 1);
    return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/' && rest[2] != '?' &&
           rest[2] != '#';
}

// fs::status follows links, so a link to an executable file passes. When the lookup fails, the
// status is not that of a regular file, so the answer is false without looking at the error code.
// The mode bits show that someone may execute the file; access then asks whether this process's
// real user may.
bool Workspace::isLaunchableProgram(const fs::path& program) {
    std::error_code ec;
    const auto status = fs::status(program, ec);
    const auto executable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return program.is_absolute() && fs::is_regular_file(status) &&
           (status.permissions() & executable) != fs::perms::none &&
           ::access(program.c_str(), X_OK) == 0;
}

bool Workspace::openURL(std::string_view address) {
    if (!isOpenableAddress(address)) {
        platform::printLine("Workspace: refused to open \"" + platform::addressForLog(address) +
                            "\": only https addresses (and the product's own pages) are opened");
        return false;
    }
    return open(std::string(address));
}

// A line break is refused because the address becomes message headers and text in the mail
// program.
bool Workspace::isMailLink(std::string_view address) {
    const auto url = URLComponents::parse(address);
    return url && asciiLowercased(url->scheme()) == "mailto" &&
           address.find_first_of("\r\n") == std::string_view::npos;
}

bool Workspace::openMailLink(std::string_view address) {
    if (!isMailLink(address)) {
        platform::printLine("Workspace: refused to open \"" + platform::addressForLog(address) +
                            "\": not an e-mail link");
        return false;
    }
    return open(std::string(address));
}

bool Workspace::launchApplication(const fs::path& program,
                                  const std::vector<std::string>& arguments) {
    if (!isLaunchableProgram(program)) {
        platform::printLine("Workspace: refused to start " + program.string() +
                            ": not an executable program at an absolute path");
        return false;
    }
    return launch(program, arguments);
}

bool Workspace::launchDesktopApplication(std::string_view id) {
    const auto entry = DesktopEntry::find(id);
    // A program implies an entry, so the code after the refusal below may dereference the entry.
    const auto program = entry ? entry->program() : std::nullopt;
    if (!program) {
        platform::printLine("Workspace: refused to start \"" + std::string(id) +
                            "\": not the id of an application installed on the system");
        return false;
    }
    if (entry->terminal) {
        platform::printLine("Workspace: refused to start \"" + std::string(id) +
                            "\": it runs in a terminal");
        return false;
    }
    // Goes through launchApplication rather than launch, so the entry's program must also pass
    // isLaunchableProgram.
    return launchApplication(*program, entry->arguments());
}

// Checks the path first, so the verifier is called just for an absolute path to a regular file.
// symlink_status does not follow a link in the last component, so a link is refused even when its
// target is a regular file.
bool Workspace::openVerifiedFile(const fs::path& file, const FileVerifier& verify) {
    std::error_code ec;
    if (!file.is_absolute() || !fs::is_regular_file(fs::symlink_status(file, ec))) {
        platform::printLine("Workspace: refused to open " + file.string() +
                            ": not a regular file at an absolute path");
        return false;
    }
    // An empty verifier counts as a refusal; calling it would throw std::bad_function_call.
    if (!verify || !verify(file)) {
        platform::printLine("Workspace: refused to open " + file.string() + ": not verified");
        return false;
    }
    return openFile(file);
}

// The factory supplies the refusing workspace, so callers can use the result before the
// application has installed its own.
std::shared_ptr<Workspace> Workspace::shared() {
    return installedWorkspace.getOrInstall([] { return std::make_shared<RefusingWorkspace>(); });
}

void Workspace::install(std::shared_ptr<Workspace> workspace) {
    installedWorkspace.install(std::move(workspace));
}
