#include "helpertool/HelperRequest.h"
#include "helpertool/HelperProtocol.h"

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

TEST(HelperProtocol, AnOwnerIsAUsersIdInDecimalWithoutLeadingZeros) {
    const std::pair<std::string_view, std::optional<uid_t>> cases[] = {
        {"0", 0},
        {"1001", 1001},
        {"4294967294", 4294967294u},
        // The id of all ones names nobody; past it, nothing fits.
        {"4294967295", std::nullopt},
        {"4294967296", std::nullopt},
        {"007", std::nullopt},
        {"00", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"root", std::nullopt},
    };
    for (const auto& [parameter, owner] : cases)
        EXPECT_EQ(HelperProtocol::ownerToMatch(parameter), owner) << parameter;
    EXPECT_EQ(HelperProtocol::ownerToMatch(HelperProtocol::ownerParameter(1001)), 1001u);
}
