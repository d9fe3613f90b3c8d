#pragma once

#include "app/core/Workspace.h"

#include <filesystem>
#include <string>
#include <vector>

// A workspace for tests: records what passed the checks instead of opening or starting anything,
// and answers `answer` (true unless set otherwise).
class RecordingWorkspace final : public Workspace {
public:
    struct Launch {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        friend bool operator==(const Launch&, const Launch&) = default;
    };

    std::vector<std::string> openedURLs;
    std::vector<Launch> launches;
    std::vector<std::filesystem::path> openedFiles;
    bool answer = true;
    bool mailHandler = true;

    bool canSendMail() const override { return mailHandler; }

protected:
    bool open(const std::string& address) override;
    bool launch(const std::filesystem::path& program,
                const std::vector<std::string>& arguments) override;
    bool openFile(const std::filesystem::path& file) override;
};
