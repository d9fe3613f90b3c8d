#pragma once

#include "app/cloud/DocumentSnapshot.h"
#include "platform/json/Json.h"
#include "platform/objectstore/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The JSON forms the cloud document database speaks (see HttpDocumentStore.h for the whole
// protocol), decoded strictly and never trusted: pure functions, no I/O. Failures are
// DocumentStoreError::dataLoss errors naming where the text went wrong (resourceExhausted for an
// event too large to take).
//
// Document: {"name": "nc_mac/welcome", "update_time": <timestamp>, "fields": {name: <value>}}.
//   "name" is a document path (an even number of valid segments, each at most 1,500 bytes,
//   DocumentPath::maxSegmentLength); "update_time" may be absent;
//   "fields" is required (it may be empty); other keys are ignored.
// Value: an object with exactly one of these keys:
//   {"null": null}, {"boolean": true}, {"integer": -12} (a JSON integer within 64 bits),
//   {"double": 1.5} (any JSON number), {"string": "text"}, {"timestamp": <timestamp>},
//   {"array": [<value>, ...]}, {"map": {key: <value>, ...}};
//   lists and maps nest at most `maxValueDepth` deep.
// Timestamp: {"seconds": integer from year 1 to year 9999, "nanos": integer 0 to 999999999}.
class DocumentWireFormat {
public:
    template <class T> using Result = platform::objectstore::Result<T>;
    static constexpr int maxValueDepth = 32;
    // What taking one listen event may need in memory, by default: while it is decoded, its
    // text, what the JSON reader holds of its longest string or number (8 times it: two buffers
    // that grow by doubling, and as much again for the message of an error at it) and what is
    // built of it; once taken, what is built and what the listener holding it makes of its
    // documents (an entry of its view, copies in the changes it delivers and writes). An event
    // that would need more is refused whole (DocumentStoreError::resourceExhausted).
    static constexpr std::size_t defaultMaxEventMemory = 128 << 20;

    // What one event of a listen stream carries (after the event's own JSON is read):
    // - "state": the whole target: {"documents": [<document>, ...]} for a collection,
    //   {"document": <document> or null} for a document (null: it does not exist);
    // - "changes" (collections only): {"documents": [<document>, ...] (added or modified),
    //   "removed": [<document path>, ...]}.
    struct ListenEvent {
        enum class Kind { State, Changes };
        Kind kind = Kind::State;
        std::vector<DocumentSnapshot> documents; // those that decoded
        std::vector<DocumentPath> removed;
        // Documents that did not decode: their path when it could be read, else none.
        std::vector<std::optional<DocumentPath>> refused;
        std::optional<platform::Error> firstRefusal; // why the first of them was refused
        // What the decoded event takes in memory, and what a listener makes of its documents,
        // as estimated while it was built.
        std::size_t memory = 0;
    };

    static Result<DocumentSnapshot> decodeDocument(std::string_view text);
    static Result<DocumentSnapshot> decodeDocument(const platform::json::Json& document);
    static Result<DocumentValue> decodeValue(const platform::json::Json& value);
    // The event of a listen stream, read as it goes by without building the JSON of what it
    // carries: keys other than those above are skipped unbuilt, and each document is built
    // straight into its snapshot. An event type other than "state" or "changes", event data that
    // is not an object of the form above, or a "changes" event for a document target is an error;
    // documents that fail alone are refused one by one. An event whose taking would need more
    // than `maxMemory`, or whose decoding runs out of memory, is an error of
    // DocumentStoreError::resourceExhausted.
    static Result<ListenEvent> decodeListenEvent(std::string_view type, std::string_view data,
                                                 bool documentTarget,
                                                 std::size_t maxMemory = defaultMaxEventMemory);

    static platform::json::Json encodeDocument(const DocumentSnapshot& document);
    static platform::json::Json encodeValue(const DocumentValue& value);
    static platform::json::Json encodeFields(const DocumentData& fields);
};
