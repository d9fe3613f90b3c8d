#pragma once

#include "platform/posix/UniqueFd.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace helpertest {

class ThrowawayUser;

// One program run as a throwaway user in a session of its own, in `folder`, with its standard
// output and error collected together. Once it has ended, whatever it left running in its
// session is killed; so is the whole session when the object goes away first.
class UserRun {
public:
    UserRun(std::string name, const ThrowawayUser& user, const std::vector<std::string>& argv,
            const std::vector<std::string>& environment, const std::filesystem::path& folder);
    ~UserRun();
    UserRun(const UserRun&) = delete;
    UserRun& operator=(const UserRun&) = delete;

    const std::string& name() const { return name_; }
    const std::string& output() const { return output_; }
    // The descriptor its output comes on; -1 once the output has ended.
    int outputFd() const { return outputFd_.get(); }
    // Reads what has come on the output.
    void read();
    // Reaps the program once it has ended and kills what it left behind; true once it has ended
    // and its output is complete.
    bool finished();
    // Ends its whole session at once, and reads no more of its output.
    void kill();
    // Its exit status, or 128 and the signal that ended it; nothing while it runs.
    std::optional<int> status() const { return status_; }

private:
    void killSessionAndReap();

    std::string name_;
    pid_t pid_ = -1; // also its session's and process group's id
    platform::UniqueFd outputFd_;
    std::string output_;
    std::optional<int> status_;
};

} // namespace helpertest
