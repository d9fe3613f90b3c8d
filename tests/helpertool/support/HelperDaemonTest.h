#pragma once

#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace helpertest {

// A daemon on a temporary socket with the nft and systemctl stand-ins, ready when SetUp ends. It
// writes a line for every refused connection (no summarising interval) and ends one second
// after its last client.
class HelperDaemonTest : public testing::Test {
protected:
    testsupport::TempDir dir{"helper"};
    FakeTools tools{dir.path()};
    HelperDaemon daemon{HelperDaemon::Options{
        dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, 0, 1}};

    void SetUp() override { ASSERT_TRUE(daemon.listening()) << daemon.errors(); }

    // A file the stand-ins keep beside themselves ("table", "nft-calls", ...); empty if none.
    std::string toolFile(const std::string& name) const;
    void writeToolFile(const std::string& name, const std::string& text) const;
};

} // namespace helpertest
