#pragma once

#include "app/core/Workspace.h"

// The desktop's workspace: addresses and files through QDesktopServices (the user's browser and
// file handlers), programs started detached with QProcess, without a shell. An address the
// desktop cannot open (no browser, no mail program) is shown in an alert that offers to copy it.
class DesktopWorkspace final : public Workspace {
public:
    // An application handles "x-scheme-handler/mailto".
    bool canSendMail() const override;

protected:
    bool open(const std::string& address) override;
    bool launch(const std::filesystem::path& program,
                const std::vector<std::string>& arguments) override;
    bool openFile(const std::filesystem::path& file) override;
};
