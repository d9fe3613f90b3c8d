// The cloud document database's JSON, as the cloud store reads it: the input is read as a
// document (`DocumentWireFormat::decodeDocument`, as the snapshot cache stores them), and as the
// data of each kind of listen-stream event (`decodeListenEvent`: the state of a document, the
// state of a collection, a collection's changes). A document that decodes encodes to a text
// that decodes to the same document; an event refuses documents one by one, each with its
// reason. Decoded documents then go where the stores take them: the dislike reasons' typed
// decoding and the messages' version fields.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "app/cloud/AppNotification.h"
#include "app/cloud/DislikeReasons.h"
#include "app/cloud/DocumentWireFormat.h"
#include "platform/json/Json.h"

#include <cmath>
#include <string_view>

namespace {

using fuzzsupport::require;
using ListenEvent = DocumentWireFormat::ListenEvent;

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
