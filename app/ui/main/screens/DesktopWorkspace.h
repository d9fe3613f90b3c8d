#pragma once

#include "app/core/Workspace.h"

// The desktop's workspace: addresses and files through QDesktopServices (the user's browser and
// file handlers), programs started detached with QProcess, without a shell. An address the
// desktop cannot open (no browser, no mail program) is named in a line and an alert by its
// scheme, host and path, since its query may carry a credential (a member-area link's token);
// the alert offers to copy the whole address. Qt's own warnings about it are filtered alike
// (QtMessageFilter, installed with the first workspace).
class DesktopWorkspace final : public Workspace {
public:
    DesktopWorkspace();

    // An application handles "x-scheme-handler/mailto".
    bool canSendMail() const override;

protected:
    bool open(const std::string& address) override;
    bool launch(const std::filesystem::path& program,
                const std::vector<std::string>& arguments) override;
    bool openFile(const std::filesystem::path& file) override;
};
