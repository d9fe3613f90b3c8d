// The cloud document database's JSON, as the cloud store reads it: the input is read as a
// document (`DocumentWireFormat::decodeDocument`, as the snapshot cache stores them), and as the
// data of each kind of listen-stream event (`decodeListenEvent`: the state of a document, the
// state of a collection, a collection's changes). A document that decodes encodes to a text
// that decodes to the same document; an event refuses documents one by one, each with its
// reason, and comes to what decoding its whole parsed JSON tree comes to: the same documents,
// refusals and reasons (it is read as it goes by, building only what it keeps). Decoded
// documents then go where the stores take them: the dislike reasons' typed decoding and the
// messages' version fields.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "app/cloud/AppNotification.h"
#include "app/cloud/DislikeReasons.h"
#include "app/cloud/DocumentWireFormat.h"
#include "platform/json/Json.h"
#include "platform/log/LogText.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fuzzsupport::require;
using ListenEvent = DocumentWireFormat::ListenEvent;
using platform::json::Json;

// The event decoded from its whole parsed JSON tree, one document after the other.
DocumentWireFormat::Result<ListenEvent> fromTree(std::string_view type, std::string_view data,
                                                 bool documentTarget) {
    const auto failure = [](const std::string& what) -> DocumentWireFormat::Result<ListenEvent> {
        return DocumentStoreError::make(DocumentStoreError::dataLoss, what);
    };
    ListenEvent event;
    if (type == "state")
        event.kind = ListenEvent::Kind::State;
    else if (type == "changes" && !documentTarget)
        event.kind = ListenEvent::Kind::Changes;
    else
        return failure("event: unexpected type \"" + platform::excerpt(type) + "\"");
    Json json;
    try {
        json = platform::json::parse(data, 2 * DocumentWireFormat::maxValueDepth + 16);
    } catch (const platform::json::DecodeError& e) {
        return failure(std::string("event: not JSON: ") + e.what());
    }
    if (!json.is_object())
        return failure("event: expected a JSON object");
    const auto collect = [&](const Json& entry) {
        auto document = DocumentWireFormat::decodeDocument(entry);
        if (document.ok()) {
            event.documents.push_back(std::move(document).value());
            return;
        }
        std::optional<DocumentPath> path;
        if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
            if (auto parsed = DocumentPath::parse(entry["name"].get<std::string>());
                parsed && parsed->isDocument())
                path = parsed;
        event.refused.push_back(std::move(path));
        if (!event.firstRefusal)
            event.firstRefusal = document.error();
    };
    if (event.kind == ListenEvent::Kind::State && documentTarget) {
        const auto entry = json.find("document");
        if (entry == json.end())
            return failure("event: missing \"document\"");
        if (!entry->is_null())
            collect(*entry);
    } else {
        const auto list = json.find("documents");
        if (list == json.end())
            return failure("event: missing \"documents\"");
        if (!list->is_array())
            return failure("documents: expected a list");
        for (const auto& entry : *list)
            collect(entry);
    }
    if (event.kind == ListenEvent::Kind::Changes) {
        const auto list = json.find("removed");
        if (list == json.end())
            return failure("event: missing \"removed\"");
        if (!list->is_array())
            return failure("removed: expected a list");
        for (const auto& entry : *list) {
            if (!entry.is_string())
                return failure("removed: expected a document path");
            auto path = DocumentPath::parse(entry.get<std::string>());
            if (!path || !path->isDocument())
                return failure("removed: not a document path");
            event.removed.push_back(std::move(*path));
        }
    }
    return event;
}

void checkAgainstTree(const DocumentWireFormat::Result<ListenEvent>& read, std::string_view type,
                      std::string_view data, bool documentTarget) {
    const auto tree = fromTree(type, data, documentTarget);
    require(read.ok() == tree.ok(), "an event is taken as its parsed JSON tree is");
    if (!read.ok()) {
        require(read.error().message == tree.error().message,
                "an event is refused for the reason its parsed JSON tree is");
        return;
    }
    const ListenEvent& a = read.value();
    const ListenEvent& b = tree.value();
    require(a.documents.size() == b.documents.size() && a.removed == b.removed &&
                a.refused == b.refused,
            "an event takes and refuses the documents its parsed JSON tree does");
    for (std::size_t i = 0; i < a.documents.size(); ++i)
        require(a.documents[i].sameContent(b.documents[i]),
                "an event's documents are those of its parsed JSON tree");
    require(a.firstRefusal.has_value() == b.firstRefusal.has_value() &&
                (!a.firstRefusal || a.firstRefusal->message == b.firstRefusal->message),
            "an event's first refusal has the reason its parsed JSON tree gives");
}

void checkDocument(const DocumentSnapshot& document) {
    require(document.exists() && !document.documentID().empty() && document.path.isDocument(),
            "a decoded document has a path and data");
    const auto text = platform::json::dump(DocumentWireFormat::encodeDocument(document));
    const auto again = DocumentWireFormat::decodeDocument(std::string_view(text));
    require(again.ok() && again.value().sameContent(document),
            "an encoded document decodes to the same document");

    // The reasons listener's decoding fails with an error, never otherwise.
    (void)document.decoded<DislikeReasons>();
    for (const char* field : {"app_version_from", "app_version_to"})
        require(!std::isnan(AppNotification::versionNumber(document.text(field))),
                "a message's version bound is a number");
}

void checkEvent(std::string_view type, std::string_view data, bool documentTarget) {
    const auto event = DocumentWireFormat::decodeListenEvent(type, data, documentTarget);
    checkAgainstTree(event, type, data, documentTarget);
    if (!event.ok())
        return;
    const ListenEvent& decoded = event.value();
    require((decoded.kind == ListenEvent::Kind::Changes) == (type == "changes"),
            "an event is of the kind its type names");
    require(decoded.refused.empty() != decoded.firstRefusal.has_value(),
            "refused documents come with a reason");
    require(!documentTarget || decoded.documents.size() + decoded.refused.size() <= 1,
            "a document's state holds at most the document");
    require(decoded.kind == ListenEvent::Kind::Changes || decoded.removed.empty(),
            "only changes remove documents");
    for (const auto& document : decoded.documents)
        checkDocument(document);
    for (const auto& path : decoded.removed)
        require(path.isDocument(), "a removed path names a document");
    for (const auto& path : decoded.refused)
        require(!path || path->isDocument(), "a refused document's path names a document");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzsupport::text(data, size);
    if (const auto document = DocumentWireFormat::decodeDocument(std::string_view(text)); document.ok())
        checkDocument(document.value());
    checkEvent("state", text, true);
    checkEvent("state", text, false);
    checkEvent("changes", text, false);
    return 0;
}
