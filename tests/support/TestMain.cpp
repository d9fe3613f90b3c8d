/*
 * Lets GoogleMock take its flags from argv, then prepares the process before any test runs.
 */
#include <gmock/gmock.h>

namespace testsupport {
void initialiseTestProcess();
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    testsupport::initialiseTestProcess();
    return RUN_ALL_TESTS();
}
