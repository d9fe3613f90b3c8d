#include "tests/helpertool/support/NetworkNamespace.h"

#include "platform/posix/Process.h"

#include <atomic>
#include <unistd.h>

namespace helpertest {

namespace {

bool succeeds(const std::vector<std::string>& argv, const std::string& input = {}) {
    platform::ProcessOptions options;
    options.standardInput = input;
    return platform::runProcess(argv, options).exitStatus == 0;
}

} // namespace

NetworkNamespace::NetworkNamespace(const std::string& role) {
    static std::atomic<int> counter{0};
    name_ = "velmora-" + role + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ok_ = succeeds({ip, "netns", "add", name_}) &&
          succeeds({ip, "-n", name_, "link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() {
    succeeds({ip, "netns", "del", name_});
}

std::vector<std::string> NetworkNamespace::inside(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {ip, "netns", "exec", name_});
    return argv;
}

bool NetworkNamespace::run(std::vector<std::string> argv, const std::string& input) const {
    return succeeds(inside(std::move(argv)), input);
}

std::string NetworkNamespace::output(std::vector<std::string> argv) const {
    return platform::runProcess(inside(std::move(argv))).standardOutput;
}

} // namespace helpertest
