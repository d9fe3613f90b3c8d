/*
 * Appends each request to its list in call order and returns the preset answer; a request answered
 * with false is recorded too.
 */
#include "app/core/RecordingWorkspace.h"

bool RecordingWorkspace::open(const std::string& address) {
    openedURLs.push_back(address);
    return answer;
}

bool RecordingWorkspace::launch(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments) {
    launches.push_back({program, arguments});
    return answer;
}

bool RecordingWorkspace::openFile(const std::filesystem::path& file) {
    openedFiles.push_back(file);
    return answer;
}
