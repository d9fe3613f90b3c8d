#pragma once

#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

namespace helpertest {

// A daemon on a temporary socket with the nft and systemctl stand-ins, ready when SetUp ends. It
// writes what clients repeat in full each time (a line for every refused connection, the check
// of every accepted one: no summarising interval) and ends one second after its last client. `peerByPid` runs the daemon that finds its peers by pid, as on kernels
// before 6.5.
class HelperDaemonTest : public testing::Test {
protected:
    explicit HelperDaemonTest(bool peerByPid = false)
        : daemon{HelperDaemon::Options{dir / "helper.sock",
                                       dir / "rules",
                                       tools.nft,
                                       tools.systemctl,
                                       {},
                                       {},
                                       0,
                                       1,
                                       peerByPid}} {}

    testsupport::TempDir dir{"helper"};
    FakeTools tools{dir.path()};
    HelperDaemon daemon;

    void SetUp() override { ASSERT_TRUE(daemon.listening()) << daemon.errors(); }
    // What the daemon wrote, after a failure.
    void TearDown() override {
        if (HasFailure())
            std::cerr << "daemon output:\n" << daemon.output() << daemon.errors();
    }

    // A file the stand-ins keep beside themselves ("table", "nft-calls", ...); empty if none.
    std::string toolFile(const std::string& name) const;
    void writeToolFile(const std::string& name, const std::string& text) const;

    // Waits until `condition` holds, for what the daemon does on a request of the test (for rows
    // that expect no refusal). Fails at once with the daemon's own line when it has refused a
    // connection (the test's user is not one it serves, say), when it has ended, or after
    // `timeout`.
    testing::AssertionResult
    eventually(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
};

// The parameter of tests that run on both ways the daemon finds a peer: true for its pid (as on
// kernels before 6.5), false for the kernel's pidfd of it.
inline auto bothPeerPaths() {
    return testing::Values(false, true);
}
inline std::string peerPathName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "PeerByPid" : "PeerByPidfd";
}

} // namespace helpertest
