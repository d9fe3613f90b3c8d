#pragma once

#include "app/core/Workspace.h"

#include <chrono>

// The desktop's workspace: addresses and files through the desktop's opener, `xdg-open` (the
// user's browser, mail program or file handler), programs started directly, without a shell.
// What it starts gets its standard streams and no other descriptor of the program's; the opener
// of an address not even those, since its messages quote the address. An address the desktop cannot
// open (no opener, or one that ends with a failure) is named in a line and an alert by its
// scheme, host and path, since its query may carry a credential (a member-area link's token);
// the alert offers to copy the whole address. Qt's own warnings about it are filtered alike
// (QtMessageFilter, installed with the first workspace).
class DesktopWorkspace final : public Workspace {
public:
    // The opener's end is waited for off the main thread; one still running after
    // `openerDeadline` (a browser it runs in its place) has opened the address and goes on.
    explicit DesktopWorkspace(std::chrono::milliseconds openerDeadline = std::chrono::seconds(10));

    // An application handles "x-scheme-handler/mailto".
    bool canSendMail() const override;

protected:
    // True when the opener started; its failure shows the alert later.
    bool open(const std::string& address) override;
    bool launch(const std::filesystem::path& program,
                const std::vector<std::string>& arguments) override;
    bool openFile(const std::filesystem::path& file) override;

private:
    std::chrono::milliseconds openerDeadline_;
};
