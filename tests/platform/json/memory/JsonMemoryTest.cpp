#include "platform/json/Json.h"
#include "tests/support/AllocationFailure.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::json;

// A text whose values need more memory than there is fails like a malformed one, having freed
// what it built, and the next parse works.
TEST(JsonMemory, AParseThatRunsOutOfMemoryIsADecodeError) {
    std::string wide = R"({"pad": [{})";
    for (int i = 0; i < 100000; ++i)
        wide += ",{}";
    wide += "]}";
    const auto before = testsupport::failedAllocations();
    testsupport::runOutOfMemoryAfter(1 << 20);
    try {
        parse(wide);
        ADD_FAILURE() << "parsed without the memory it needs";
    } catch (const DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("memory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::failedAllocations(), before + 1);
    EXPECT_EQ(parse(wide)["pad"].size(), 100001u);
}
