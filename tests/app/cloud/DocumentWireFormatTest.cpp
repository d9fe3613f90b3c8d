/*
 * Checks how JSON text turns into documents and what is reported when it does not. Document paths
 * come first, since a document's name has to pass the same path check. Single documents follow,
 * decoded whole and refused whole, then listen events, which drop a faulty document and keep its
 * neighbours, and which also answer to a memory budget. Typed decoding comes last, taking an
 * already decoded snapshot to a C++ type. The tests share no state: two helpers build the JSON
 * text, and each test feeds its text straight to the decoder.
 */
#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentWireFormat.h"
#include "app/cloud/DislikeReasons.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Json = platform::json::Json;

namespace {

// Wraps an integer in `depth` arrays, from the inside out: nested(2) gives {"array": [{"array":
// [{"integer": 1}]}]}. The integer at the core is not counted, so `depth` is the number of
// containers around it.
std::string nested(int depth) {
    std::string text = R"({"integer": 1})";
    for (int i = 0; i < depth; ++i)
        text = R"({"array": [)" + text + "]}";
    return text;
}

// Makes the document c/d with the value as its one field, v. The value is pasted in as raw JSON,
// so a caller can pass text that is no valid value; errors about it then start with "fields.v".
std::string withValue(const std::string& value) {
    return R"({"name": "c/d", "fields": {"v": )" + value + "}}";
}

} // namespace

TEST(DocumentPath, SegmentsAreCheckedAndKindsFollowTheirCount) {
    // An even number of segments names a document and an odd number a collection: four here, one
    // on the next line. The parent drops the last segment, which turns one kind into the other.
    EXPECT_TRUE(DocumentPath::parse("users/u1/vpn_accounts/v1")->isDocument());
    EXPECT_TRUE(DocumentPath::parse("nc_mac")->isCollection());
    EXPECT_EQ(DocumentPath::parse("a/b")->parent()->string(), "a");
    // Empty segments are refused wherever they stand: at the start, in the middle or at the end.
    // So are "." and "..", both between other segments and as the whole path.
    for (const char* bad : {"", "/a", "a/", "a//b", "a/./b", "a/../b", ".."})
        EXPECT_FALSE(DocumentPath::parse(bad)) << bad;
    EXPECT_FALSE(DocumentPath::fromSegments({"users", "", "vpn_accounts", "v"}));
    // Segments given one by one are not split again. Were "a/b" let through, the four segments
    // would read as five once joined, and the document would become a collection.
    EXPECT_FALSE(DocumentPath::fromSegments({"users", "u", "vpn_accounts", "a/b"}));
    // The explicit length of 3 keeps the NUL inside the string. Built from the literal alone, it
    // would end at "x", which is a valid segment.
    EXPECT_FALSE(DocumentPath::fromSegments({std::string("x\0y", 3)}));
    // Characters with a meaning in URLs are ordinary ones in a segment, as are spaces and letters
    // outside ASCII.
    EXPECT_TRUE(DocumentPath::fromSegments({"users", "u %?#*", "vpn_accounts", "ü"}));
    // A segment at most 1,500 bytes long; a document named longer is refused.
    EXPECT_TRUE(DocumentPath::parse("c/" + std::string(1500, 'x')));
    EXPECT_FALSE(DocumentPath::parse("c/" + std::string(1501, 'x')));
    // A name that is text but no valid path is "not a document path"; a name that is not text at
    // all gets "expected a document path", as a later test shows.
    EXPECT_EQ(
        DocumentWireFormat::decodeDocument(
            std::string_view(R"({"name": "c/)" + std::string(1501, 'x') + R"(", "fields": {}})"))
            .error()
            .message,
        "name: not a document path");
}

TEST(DocumentWireFormat, DecodesEveryValueKind) {
    // Has one field for each value kind. The create_time is a bare number, which would be refused
    // as an update_time, yet the document is taken: that key is not checked.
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
    // The magnitude is 2^53 + 1, which a double cannot hold. An integer read by way of a double
    // would arrive as -9007199254740992 and fail here.
    EXPECT_EQ(*d.field("i"), DocumentValue(std::int64_t{-9007199254740993}));
    // The JSON number has no fraction, but the kind is set by the key "double" and not by how the
    // number is written.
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
    // Each label is printed when its text is wrongly taken. Several cases sit just past a limit:
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and 1000000000
    // nanos is one more than the 999999999 accepted above. The last case, 5000 brackets deep, has
    // to come back as an ordinary error like the others.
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
        // Broken JSON and well-formed JSON of the wrong shape give the same domain and code, so a
        // caller can tell them apart by the message alone.
        EXPECT_EQ(result.error().domain, DocumentStoreError::domain);
        EXPECT_EQ(result.error().code, DocumentStoreError::dataLoss);
    }
    // The limit itself is still allowed: maxValueDepth arrays around the integer are taken, and
    // one more was refused above.
    EXPECT_TRUE(DocumentWireFormat::decodeDocument(
                    std::string_view(withValue(nested(DocumentWireFormat::maxValueDepth))))
                    .ok());
}

// A refusal names where the value sits, as one excerpt: long keys, many levels deep, make no
// longer a log line.
TEST(DocumentWireFormat, ARefusalNamesThePlaceInOneExcerpt) {
    const std::string key(80, 'k');
    std::string value = R"({"integer": "1"})";
    // Puts the faulty integer under 29 maps, and the field itself adds a 30th key. The whole place
    // would be 2,436 characters: "fields." is 7, the keys 2,400 and the dots between them 29. The
    // depth stays within the limit, or the message would not be about the integer.
    for (int level = 0; level < 29; ++level)
        value = R"({"map": {")" + key + R"(": )" + value + "}}";
    const auto refused = DocumentWireFormat::decodeDocument(
        std::string_view(R"({"name": "c/d", "fields": {")" + key + R"(": )" + value + "}}"));
    ASSERT_FALSE(refused.ok());
    // The place is cut after 80 characters, the 7 of "fields." and 73 of the first key, and the
    // ellipsis marks the cut. What was expected follows uncut.
    EXPECT_EQ(refused.error().message, "fields." + std::string(73, 'k') + "…: expected an integer");

    const auto deepList = DocumentWireFormat::decodeDocument(std::string_view(
        withValue(R"({"array": [{"null": null}, {"map": {"a\u202eb": {"null": 1}}}]})")));
    ASSERT_FALSE(deepList.ok());
    // List positions count from 0, so [1] is the map after the null. The key holds U+202E, which
    // reverses the direction of displayed text; it is written out as an escape so that it cannot
    // reorder a log line.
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
    // Refused documents are listed in the event's order, by path where the name could be read and
    // as nullopt where it could not. With the path, a caller can tell a refused document from one
    // that is gone.
    EXPECT_EQ(state.value().refused,
              (std::vector<std::optional<DocumentPath>>{DocumentPath::parse("c/b"), std::nullopt}));
    ASSERT_TRUE(state.value().firstRefusal);
    EXPECT_EQ(state.value().firstRefusal->message, "fields: expected an object");

    const auto changes = DocumentWireFormat::decodeListenEvent(
        "changes", R"({"documents": [], "removed": ["c/x"]})", false);
    ASSERT_TRUE(changes.ok());
    EXPECT_EQ(changes.value().removed, std::vector<DocumentPath>{*DocumentPath::parse("c/x")});

    // The last argument says that the target is a single document. Its state then comes under
    // "document", and null there means that the document does not exist, which is a valid answer.
    const auto missing = DocumentWireFormat::decodeListenEvent("state", R"({"document": null})", true);
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing.value().documents.empty());

    // These refuse the event as a whole: an unknown type, changes for a single document, data that
    // is no object, documents that are no list, and a removed path that names a collection. The
    // last one, a state without the "document" key, is an error although a null under that key is
    // not.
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

// An event is read as it goes by, building only what it keeps, yet it is taken and refused as
// its whole parsed JSON would be: a key given twice counts with its last value, keys of no use
// are skipped however they nest, and a document with several faults is refused for the one that
// decoding it whole meets first (its name, its update time, its fields, then its fields by name).
TEST(DocumentWireFormat, AListenEventReadAsItGoesByIsTakenAsItsParsedJsonWouldBe) {
    struct Case {
        const char* name;
        // Pasted in right after the "documents" key, so the text may close the list and go on with
        // further keys, even with a second "documents".
        std::string documents;
        std::vector<std::string> taken;
        std::vector<std::optional<DocumentPath>> refused;
        // Empty when nothing is refused.
        std::string firstRefusal;
    };
    const auto none = std::optional<DocumentPath>();
    // The expected message shows which fault wins. In "the first field by name" the text has z, b
    // and c, all faulty, and b is reported because fields are checked in name order. In the next
    // case b is given again with a good value, so the fault left to report is that of z.
    const std::vector<Case> cases = {
        {"documents given twice",
         R"([{"name": "c/a", "fields": {}}], "pad": [{}, [[]], {"documents": 1}],
            "documents": [{"name": "c/b", "fields": {}}])",
         {"b"},
         {},
         ""},
        {"a field given twice",
         R"([{"name": "c/a", "fields": {"t": {"string": 5}, "t": {"string": "kept"}}}])",
         {"a"},
         {},
         ""},
        {"a kind given twice",
         R"([{"name": "c/a", "fields": {"t": {"string": 5, "string": "kept"}}}])",
         {"a"},
         {},
         ""},
        {"an update time given twice",
         R"([{"name": "c/a", "update_time": {"seconds": "x"},
              "update_time": {"nanos": 0, "seconds": 5}, "fields": {}}])",
         {"a"},
         {},
         ""},
        {"the name after the fault",
         R"([{"fields": {"t": {"integer": "1"}}, "name": "c/late"}])",
         {},
         {DocumentPath::parse("c/late")},
         "fields.t: expected an integer"},
        {"a bad name before other faults", R"([{"fields": 2, "update_time": 1, "name": 5}])",
         {},
         {none},
         "name: expected a document path"},
        {"the update time before the fields",
         R"([{"name": "c/a", "fields": {"t": {"null": 1}}, "update_time": {"seconds": 1}}])",
         {},
         {DocumentPath::parse("c/a")},
         "update_time: missing \"nanos\""},
        {"the first field by name",
         R"([{"name": "c/a", "fields": {"z": {"bogus": 1}, "b": {"null": 1}, "c": {}}}])",
         {},
         {DocumentPath::parse("c/a")},
         "fields.b: expected null"},
        {"a fault mended by the field's last value",
         R"([{"name": "c/a", "fields": {"b": {"null": 1}, "z": {"null": 1}, "b": {"null": null}}}])",
         {},
         {DocumentPath::parse("c/a")},
         "fields.z: expected null"},
        {"a second kind after a fault in the first",
         R"([{"name": "c/a", "fields": {"v": {"array": [{"null": 1}], "map": {}}}}])",
         {},
         {DocumentPath::parse("c/a")},
         "fields.v: expected an object with one value kind"},
        {"the first fault of a list",
         R"([{"name": "c/a", "fields": {"v": {"array": [{"null": null}, {"map": {"k": 1}},
                                                         {"boolean": 1}]}}}])",
         {},
         {DocumentPath::parse("c/a")},
         "fields.v[1].k: expected an object with one value kind"},
        {"a document that is not an object", R"([[{"name": "c/a", "fields": {}}], null])",
         {},
         {none, none},
         "document: expected an object"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto event = DocumentWireFormat::decodeListenEvent(
            "state", R"({"documents": )" + test.documents + "}", false);
        ASSERT_TRUE(event.ok()) << event.error().message;
        std::vector<std::string> taken;
        for (const auto& document : event.value().documents)
            taken.push_back(document.documentID());
        EXPECT_EQ(taken, test.taken);
        EXPECT_EQ(event.value().refused, test.refused);
        EXPECT_EQ(event.value().firstRefusal ? event.value().firstRefusal->message : "",
                  test.firstRefusal);
        // The cases with a repeated field or kind end in "kept", and the one with a repeated
        // update time ends in 5 seconds. Keeping the first value in place of the last would show
        // here.
        for (const auto& document : event.value().documents) {
            if (const auto* kept = document.field("t")) {
                EXPECT_EQ(*kept, DocumentValue("kept"));
            }
            if (document.updateTime) {
                EXPECT_EQ(*document.updateTime, (Timestamp{5, 0}));
            }
        }
    }
}

// An event is refused when taking it would need more memory than it may: its text beside what
// is built of it, then that beside what the listener makes of its documents. Values packed as
// densely as the text allows need more than four times its size; as large an event of ordinary
// documents, or of padding that nothing is built of, needs less.
TEST(DocumentWireFormat, AnEventIsRefusedWhenTakingItWouldNeedMoreMemoryThanItMay) {
    const std::size_t size = 4 << 20;
    // Comes to 17 MiB, four times the 4 MiB of text and 1 MiB more; the messages below name this
    // figure.
    const std::size_t budget = 4 * size + (1 << 20);
    std::string dense = R"({"documents": [{"name": "c/dense", "fields": {"m": {"map": {)";
    // The keys are consecutive numbers so that they all differ. A repeated key would replace the
    // earlier value, and the map would stay small.
    for (int n = 0; dense.size() < size; ++n)
        dense += (n ? ",\"" : "\"") + std::to_string(n) + R"(": {"null": null})";
    dense += "}}}}]}";
    std::string padded = R"({"documents": [], "pad": [{})";
    while (padded.size() < size)
        padded += ",{}";
    padded += "]}";
    std::string messages = R"({"documents": [)";
    for (int n = 0; messages.size() < size; ++n)
        messages += std::string(n ? "," : "") +
                    platform::json::dump(DocumentWireFormat::encodeDocument(
                        {*DocumentPath::parse("c/m" + std::to_string(n)),
                         DocumentData{{"title", "A title of ordinary length"},
                                      {"message", std::string(300, 'm')},
                                      {"type", "temporary"},
                                      {"created_at", Timestamp{1700000000, 0}}},
                         std::nullopt,
                         {}}));
    messages += "]}";

    const auto refused = DocumentWireFormat::decodeListenEvent("state", dense, false, budget);
    ASSERT_FALSE(refused.ok());
    // The text is valid but costs too much, so its code differs from the dataLoss of malformed
    // text.
    EXPECT_EQ(refused.error().code, DocumentStoreError::resourceExhausted);
    EXPECT_EQ(refused.error().message, "taking it would need more than 17 MiB of memory");
    EXPECT_TRUE(DocumentWireFormat::decodeListenEvent("state", padded, false, budget).ok());
    const auto taken = DocumentWireFormat::decodeListenEvent("state", messages, false, budget);
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    // More than 5,000 documents in about 4 MiB leaves each under 840 bytes, so the budget holds
    // for many small documents and not just for a few large ones.
    EXPECT_GT(taken.value().documents.size(), 5000u);
    // Within the default budget, the dense one is taken too.
    EXPECT_TRUE(DocumentWireFormat::decodeListenEvent("state", dense, false).ok());

    // The JSON reader holds its longest string or number several times over while it reads it
    // (up to 8 times with the message of an error at it): a long one counts so, kept or not.
    const auto withToken = [](const std::string& token) {
        // The long token sits under a key that nothing is built of, and the one document is tiny,
        // so the outcome depends on the cost of reading the token.
        return R"({"documents": [{"name": "c/d", "fields": {"t": {"string": "short"}}}], "skip": )" +
               token + "}";
    };
    // At 8 times its length, a token of 2 MiB takes 16 MiB, and with the 2 MiB of text that passes
    // 17 MiB. One of 1 MiB comes to about 9 MiB and fits. White space is no token, so 2 MiB of it
    // passes too.
    for (const auto& [token, taken] :
         std::vector<std::pair<std::string, bool>>{{'"' + std::string(2 << 20, 's') + '"', false},
                                                   {"1" + std::string(2 << 20, '0'), false},
                                                   {"1." + std::string(2 << 20, '5'), false},
                                                   {'"' + std::string(1 << 20, 's') + '"', true},
                                                   {"[" + std::string(2 << 20, ' ') + "]", true}}) {
        const auto event =
            DocumentWireFormat::decodeListenEvent("state", withToken(token), false, budget);
        EXPECT_EQ(event.ok(), taken) << token.substr(0, 4);
        if (!taken && !event.ok()) {
            // Says "reading it" where the dense event said "taking it": the token is too costly
            // before anything is built.
            EXPECT_EQ(event.error().message, "reading it would need more than 17 MiB of memory");
        }
    }
}

TEST(DocumentWireFormat, TypedDecodingOfADocumentIsStrict) {
    // Wraps the given fields as the single entry of the "reasons" list. The snapshot is unwrapped
    // unchecked because its wire format is valid in both uses; what can fail is the typed step
    // after it.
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
    // Leaves out isReasonRequired, which gets no default: the document is an error as a whole.
    const auto missing = reasons(common + R"(, "action": {"string": "skip"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, DocumentStoreError::dataLoss);

    // The second member, the fields, is empty: this is how a snapshot says that its document does
    // not exist.
    const DocumentSnapshot absent{*DocumentPath::parse("reasons_dislike/mac"), std::nullopt,
                                  std::nullopt, {}};
    const auto none = absent.decoded<DislikeReasons>();
    ASSERT_TRUE(none.ok());
    // Absence is a success with no value, so typed decoding has three outcomes: a value, nothing,
    // or an error.
    EXPECT_FALSE(none.value());
}
