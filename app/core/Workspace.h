#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The desktop's workspace: opens web pages in the browser, starts programs and hands a file to
// the desktop's handler for it. The checks are made here, for every implementation alike:
// - only https addresses are opened, and the product's own pages where the run-time settings
//   put them (WebPageAddress: a local devservice over http); any other scheme (file:, smb:, a
//   custom one) is refused;
// - an e-mail to compose goes through openMailLink, which takes only a mailto: address;
// - an application is started by the id of a desktop entry installed on the system (never one
//   of the user's own folder), never by a path, and not when it runs in a terminal;
// - a program is started directly, never through a shell: it must be an absolute path to an
//   executable file; arguments are passed as they are;
// - a file is handed over only when it is an absolute path to a regular file (not a link) and
//   the caller's verification accepts it.
// A refusal prints a line saying why and answers false; the line names an address by its scheme,
// host and path only (platform::addressForLog), since its query may carry a credential. The
// application installs the desktop's implementation; tests install a RecordingWorkspace.
class Workspace {
public:
    using FileVerifier = std::function<bool(const std::filesystem::path&)>;

    virtual ~Workspace() = default;

    // True when the address was handed to the desktop (an opener that fails later is the
    // implementation's to report).
    bool openURL(std::string_view address);
    // Hands a "mailto:" address (no line breaks) to the desktop's mail program; true when it
    // was handed over.
    bool openMailLink(std::string_view address);
    // Whether the desktop has a program for e-mail links.
    virtual bool canSendMail() const { return false; }
    // True when the program started.
    bool launchApplication(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments = {});
    // Starts an application installed on the system by its desktop-entry id
    // ("org.example.Editor"): only a plain id of a system entry the desktop would start (see
    // DesktopEntry::find) that does not run in a terminal, its command run as launchApplication
    // starts a program. True when it started.
    bool launchDesktopApplication(std::string_view id);
    // True when the file was handed over.
    bool openVerifiedFile(const std::filesystem::path& file, const FileVerifier& verify);

    // Whether openURL would hand the address over.
    static bool isOpenableAddress(std::string_view address);
    // Whether openMailLink would hand the address over.
    static bool isMailLink(std::string_view address);
    // Whether launchApplication would start the program.
    static bool isLaunchableProgram(const std::filesystem::path& program);

    // The installed workspace; one that refuses everything until the application installs its own.
    static std::shared_ptr<Workspace> shared();
    static void install(std::shared_ptr<Workspace> workspace);

protected:
    // Called only with what passed the checks.
    virtual bool open(const std::string& address) = 0;
    virtual bool launch(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) = 0;
    virtual bool openFile(const std::filesystem::path& file) = 0;
};
