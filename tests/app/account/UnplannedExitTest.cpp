#include "app/account/UnplannedExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Made after the exit is armed, as the program's services made on first use are.
struct MadeLater {
    ~MadeLater() { std::fputs("static object destroyed\n", stderr); }
};

// exit() while armed runs the work before any static object goes, also one made after arming;
// disarmed (as main() does before it returns), nothing runs.
TEST(UnplannedExit, RunsItsWorkBeforeAnyStaticObjectGoesUnlessDisarmed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UnplannedExit::arm([] { std::fputs("work ran\n", stderr); });
            static MadeLater madeLater;
            std::exit(3);
        },
        testing::ExitedWithCode(3), "work ran\nstatic object destroyed");
    EXPECT_EXIT(
        {
            UnplannedExit::arm([] { std::_Exit(5); });
            UnplannedExit::disarm();
            std::exit(4);
        },
        testing::ExitedWithCode(4), "");
}

} // namespace
