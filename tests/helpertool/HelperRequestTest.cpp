#include "helpertool/HelperRequest.h"

#include <gtest/gtest.h>

TEST(HelperRequest, ReadsTheIdAndTheArguments) {
    const auto request = parseHelperRequest(R"({"id": 7, "arguments": ["enableFirewall", "x"]})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 7);
    EXPECT_EQ(request->arguments, (std::vector<std::string>{"enableFirewall", "x"}));
}

TEST(HelperRequest, FramesThatCannotBeReadOrAreMalformed) {
    struct Case {
        std::string frame;
        bool readable;
        std::optional<std::int64_t> id;
    };
    const Case cases[] = {
        {"", false, std::nullopt},
        {"not json", false, std::nullopt},
        {"\xff", false, std::nullopt},
        {std::string(100, '['), false, std::nullopt},
        {R"({"arguments": ["getVersion"], "arguments": ["disableFirewall"]})", false, std::nullopt},
        {R"({"id": 1, "id": 2, "arguments": ["getVersion"]})", false, std::nullopt},
        {R"({"arguments": ["getVersion"], "x": [{"a": 1, "a": 1}]})", false, std::nullopt},
        {"[]", true, std::nullopt},
        {"{}", true, std::nullopt},
        {R"({"id": 3, "arguments": []})", true, 3},
        {R"({"id": 3, "arguments": [1]})", true, 3},
        {R"({"id": 3, "arguments": "getVersion"})", true, 3},
        {R"({"id": "3", "arguments": ["getVersion"]})", true, std::nullopt},
        {R"({"id": 1.5, "arguments": ["getVersion"]})", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto request = parseHelperRequest(c.frame);
        ASSERT_EQ(request.has_value(), c.readable) << c.frame;
        if (request) {
            EXPECT_TRUE(request->arguments.empty()) << c.frame;
            EXPECT_EQ(request->id, c.id) << c.frame;
        }
    }
    // The same key in sibling objects is no repetition.
    const auto siblings =
        parseHelperRequest(R"({"a": {"k": 1}, "b": {"k": 2}, "arguments": ["getVersion"]})");
    ASSERT_TRUE(siblings);
    EXPECT_EQ(siblings->arguments, std::vector<std::string>{"getVersion"});
}
