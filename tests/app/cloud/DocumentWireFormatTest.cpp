#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/DislikeReasons.h"

#include <gtest/gtest.h>

using Json = platform::json::Json;

namespace {

std::string nested(int depth) {
    std::string text = R"({"integer": 1})";
    for (int i = 0; i < depth; ++i)
        text = R"({"array": [)" + text + "]}";
    return text;
}

std::string withValue(const std::string& value) {
    return R"({"name": "c/d", "fields": {"v": )" + value + "}}";
}

} // namespace

TEST(DocumentPath, SegmentsAreCheckedAndKindsFollowTheirCount) {
    EXPECT_TRUE(DocumentPath::parse("users/u1/vpn_accounts/v1")->isDocument());
    EXPECT_TRUE(DocumentPath::parse("nc_mac")->isCollection());
    EXPECT_EQ(DocumentPath::parse("a/b")->parent()->string(), "a");
    for (const char* bad : {"", "/a", "a/", "a//b", "a/./b", "a/../b", ".."})
        EXPECT_FALSE(DocumentPath::parse(bad)) << bad;
    EXPECT_FALSE(DocumentPath::fromSegments({"users", "", "vpn_accounts", "v"}));
    EXPECT_FALSE(DocumentPath::fromSegments({"users", "u", "vpn_accounts", "a/b"}));
    EXPECT_FALSE(DocumentPath::fromSegments({std::string("x\0y", 3)}));
    EXPECT_TRUE(DocumentPath::fromSegments({"users", "u %?#*", "vpn_accounts", "ü"}));
}

TEST(DocumentWireFormat, DecodesEveryValueKind) {
    const auto document = DocumentWireFormat::decodeDocument(std::string_view(R"({
        "name": "nc_mac/m1", "update_time": {"seconds": 10, "nanos": 5}, "create_time": 1,
        "fields": {
            "n": {"null": null}, "b": {"boolean": true}, "i": {"integer": -9007199254740993},
            "d": {"double": 2}, "s": {"string": "tëxt"},
            "t": {"timestamp": {"seconds": -62135596800, "nanos": 999999999}},
            "a": {"array": [{"integer": 1}, {"map": {"k": {"string": "v"}}}]},
            "m": {"map": {}}}})"));
    ASSERT_TRUE(document.ok()) << document.error().message;
    const auto& d = document.value();
    EXPECT_EQ(d.documentID(), "m1");
    EXPECT_EQ(d.updateTime, (Timestamp{10, 5}));
    EXPECT_EQ(*d.field("n"), DocumentValue(nullptr));
    EXPECT_EQ(*d.field("b"), DocumentValue(true));
    EXPECT_EQ(*d.field("i"), DocumentValue(std::int64_t{-9007199254740993}));
    EXPECT_EQ(*d.field("d"), DocumentValue(2.0));
    EXPECT_EQ(*d.field("s"), DocumentValue("tëxt"));
    EXPECT_EQ(*d.field("t"), DocumentValue(Timestamp{-62135596800, 999999999}));
    EXPECT_EQ(*d.field("a"), DocumentValue(DocumentValue::Array{
                                 std::int64_t{1}, DocumentValue::Map{{"k", "v"}}}));
    EXPECT_EQ(*d.field("m"), DocumentValue(DocumentValue::Map{}));

    // Encoding gives the same document back.
    const auto again = DocumentWireFormat::decodeDocument(DocumentWireFormat::encodeDocument(d));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.value().sameContent(d));
}

TEST(DocumentWireFormat, RefusesMalformedDocuments) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"no name", R"({"fields": {}})"},
        {"a collection name", R"({"name": "c", "fields": {}})"},
        {"an invalid name", R"({"name": "c//d", "fields": {}})"},
        {"no fields", R"({"name": "c/d"})"},
        {"fields not an object", R"({"name": "c/d", "fields": []})"},
        {"two kinds in one value", withValue(R"({"string": "a", "integer": 1})")},
        {"no kind", withValue("{}")},
        {"a bare value", withValue(R"("text")")},
        {"an unknown kind", withValue(R"({"bytes": "AA=="})")},
        {"a fraction for an integer", withValue(R"({"integer": 1.5})")},
        {"an integer past 64 bits", withValue(R"({"integer": 9223372036854775808})")},
        {"a text for a Boolean", withValue(R"({"boolean": "true"})")},
        {"a number for a text", withValue(R"({"string": 5})")},
        {"nanos out of range", withValue(R"({"timestamp": {"seconds": 1, "nanos": 1000000000}})")},
        {"negative nanos", withValue(R"({"timestamp": {"seconds": 1, "nanos": -1}})")},
        {"seconds past year 9999", withValue(R"({"timestamp": {"seconds": 253402300800, "nanos": 0}})")},
        {"a timestamp without nanos", withValue(R"({"timestamp": {"seconds": 1}})")},
        {"null for a list", withValue(R"({"array": null})")},
        {"a bad update time", R"({"name": "c/d", "fields": {}, "update_time": 5})"},
        {"nested too deeply", withValue(nested(DocumentWireFormat::maxValueDepth + 1))},
        {"JSON nested past any limit", withValue(std::string(5000, '[') + std::string(5000, ']'))},
    };
    for (const auto& [name, text] : cases) {
        const auto result = DocumentWireFormat::decodeDocument(std::string_view(text));
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error().domain, DocumentStoreError::domain);
        EXPECT_EQ(result.error().code, DocumentStoreError::dataLoss);
    }
    EXPECT_TRUE(DocumentWireFormat::decodeDocument(
                    std::string_view(withValue(nested(DocumentWireFormat::maxValueDepth))))
                    .ok());
}

// A refusal names where the value sits, as one excerpt: long keys, many levels deep, make no
// longer a log line.
TEST(DocumentWireFormat, ARefusalNamesThePlaceInOneExcerpt) {
    const std::string key(80, 'k');
    std::string value = R"({"integer": "1"})";
    for (int level = 0; level < 29; ++level)
        value = R"({"map": {")" + key + R"(": )" + value + "}}";
    const auto refused = DocumentWireFormat::decodeDocument(
        std::string_view(R"({"name": "c/d", "fields": {")" + key + R"(": )" + value + "}}"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "fields." + std::string(73, 'k') + "…: expected an integer");

    const auto deepList = DocumentWireFormat::decodeDocument(std::string_view(
        withValue(R"({"array": [{"null": null}, {"map": {"a\u202eb": {"null": 1}}}]})")));
    ASSERT_FALSE(deepList.ok());
    EXPECT_EQ(deepList.error().message, "fields.v[1].a\\u{202e}b: expected null");
}

TEST(DocumentWireFormat, ListenEventsRefuseDocumentsOneByOne) {
    const auto state = DocumentWireFormat::decodeListenEvent(
        "state",
        R"({"documents": [{"name": "c/a", "fields": {}}, {"name": "c/b", "fields": 1},
                          {"fields": {}}]})",
        false);
    ASSERT_TRUE(state.ok());
    ASSERT_EQ(state.value().documents.size(), 1u);
    EXPECT_EQ(state.value().refused,
              (std::vector<std::optional<DocumentPath>>{DocumentPath::parse("c/b"), std::nullopt}));
    ASSERT_TRUE(state.value().firstRefusal);
    EXPECT_EQ(state.value().firstRefusal->message, "fields: expected an object");

    const auto changes = DocumentWireFormat::decodeListenEvent(
        "changes", R"({"documents": [], "removed": ["c/x"]})", false);
    ASSERT_TRUE(changes.ok());
    EXPECT_EQ(changes.value().removed, std::vector<DocumentPath>{*DocumentPath::parse("c/x")});

    const auto missing = DocumentWireFormat::decodeListenEvent("state", R"({"document": null})", true);
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing.value().documents.empty());

    for (const auto& [type, data, documentTarget] :
         std::vector<std::tuple<const char*, const char*, bool>>{
             {"message", "{}", false},
             {"changes", R"({"documents": [], "removed": []})", true},
             {"state", "[]", false},
             {"state", R"({"documents": {}})", false},
             {"changes", R"({"documents": [], "removed": ["c"]})", false},
             {"state", "{}", true}})
        EXPECT_FALSE(DocumentWireFormat::decodeListenEvent(type, data, documentTarget).ok())
            << type << " " << data;
}

TEST(DocumentWireFormat, TypedDecodingOfADocumentIsStrict) {
    const auto reasons = [](const std::string& reason) {
        return DocumentWireFormat::decodeDocument(std::string_view(
                   R"({"name": "reasons_dislike/mac", "fields": {"reasons": {"array": [{"map": {)" +
                   reason + "}}]}}}"))
            .value()
            .decoded<DislikeReasons>();
    };
    const std::string common =
        R"("title": {"string": "t"}, "subtitle": {"string": "s"}, "placeholder": {"string": "p"})";
    const auto good = reasons(common + R"(, "isReasonRequired": {"boolean": true},
                                           "action": {"string": "skip"})");
    ASSERT_TRUE(good.ok()) << good.error().message;
    ASSERT_TRUE(good.value());
    EXPECT_EQ(good.value()->reasons.at(0).action, DislikeReasoner::Reason::Action::Skip);
    const auto missing = reasons(common + R"(, "action": {"string": "skip"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, DocumentStoreError::dataLoss);

    const DocumentSnapshot absent{*DocumentPath::parse("reasons_dislike/mac"), std::nullopt,
                                  std::nullopt, {}};
    const auto none = absent.decoded<DislikeReasons>();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value());
}
