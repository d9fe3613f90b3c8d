#include "app/cloud/DocumentWireFormat.h"

#include "app/cloud/DocumentSet.h"
#include "platform/log/LogText.h"

#include <limits>
#include <map>
#include <new>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

using platform::json::DecodeError;
using platform::json::Json;

namespace {

// Each level of values takes two levels of JSON; the document and event around them a few more.
constexpr int maxJsonDepth = 2 * DocumentWireFormat::maxValueDepth + 16;

// Year 1 and year 9999 (the last second), as the database bounds its timestamps.
constexpr std::int64_t minSeconds = -62135596800;
constexpr std::int64_t maxSeconds = 253402300799;

platform::Error failure(const std::string& what) {
    return DocumentStoreError::make(DocumentStoreError::dataLoss, what);
}

// One level of the place of a value in a document: a key, or an index in a list.
struct PlaceLevel {
    std::string_view name;
    std::optional<std::size_t> index;
};

// A place as a refusal names it ("fields.list[2].title"), from the outermost level; cut once it
// holds more than an excerpt shows, however many long keys lead there.
std::string placeText(const std::vector<PlaceLevel>& levels) {
    constexpr std::size_t enough = 4 * (platform::excerptLength + 1); // 4 bytes a character
    std::string text;
    for (std::size_t i = 0; i < levels.size() && text.size() < enough; ++i) {
        if (levels[i].index) {
            text += "[" + std::to_string(*levels[i].index) + "]";
        } else {
            if (i > 0)
                text += '.';
            text += levels[i].name.substr(0, enough);
        }
    }
    return text;
}

// Where a value sits in a document ("fields.list[2].title"), spelt out only when it is refused:
// each level points at the one around it, so the values that decode cost no text.
class Where {
public:
    explicit Where(std::string_view name) : name_(name) {}
    Where(const Where& around, std::string_view key) : around_(&around), name_(key) {}
    Where(const Where& around, std::size_t index) : around_(&around), index_(index) {}

    // Refuses the value: its place, one excerpt however many long keys lead there, and why.
    [[noreturn]] void refuse(const std::string& why) const {
        throw DecodeError(platform::excerpt(text()), why);
    }

    // The place as text (see placeText).
    std::string text() const {
        std::vector<const Where*> levels;
        for (const Where* level = this; level; level = level->around_)
            levels.push_back(level);
        std::vector<PlaceLevel> outward;
        for (auto it = levels.rbegin(); it != levels.rend(); ++it)
            outward.push_back({(*it)->name_, (*it)->index_});
        return placeText(outward);
    }

private:
    const Where* around_ = nullptr;
    std::string_view name_;
    std::optional<std::size_t> index_;
};

const Json& member(const Json& object, const char* key, const Where& where) {
    auto it = object.find(key);
    if (it == object.end())
        where.refuse(std::string("missing \"") + key + "\"");
    return *it;
}

std::int64_t integer(const Json& value, const Where& where) {
    if (!value.is_number_integer())
        where.refuse("expected an integer");
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        where.refuse("integer out of range");
    return value.get<std::int64_t>();
}

Timestamp timestamp(const Json& value, const Where& where) {
    if (!value.is_object())
        where.refuse("expected a timestamp object");
    const Where secondsPlace(where, "seconds");
    const Where nanosPlace(where, "nanos");
    const auto seconds = integer(member(value, "seconds", where), secondsPlace);
    const auto nanos = integer(member(value, "nanos", where), nanosPlace);
    if (seconds < minSeconds || seconds > maxSeconds)
        secondsPlace.refuse("out of range");
    if (nanos < 0 || nanos > 999999999)
        nanosPlace.refuse("out of range");
    return {seconds, static_cast<std::int32_t>(nanos)};
}

DocumentValue value(const Json& json, const Where& where, int depth) {
    if (!json.is_object() || json.size() != 1)
        where.refuse("expected an object with one value kind");
    const auto entry = json.begin();
    const std::string& kind = entry.key();
    const Json& content = entry.value();
    if (kind == "null") {
        if (!content.is_null())
            where.refuse("expected null");
        return nullptr;
    }
    if (kind == "boolean") {
        if (!content.is_boolean())
            where.refuse("expected true or false");
        return content.get<bool>();
    }
    if (kind == "integer")
        return integer(content, where);
    if (kind == "double") {
        if (!content.is_number())
            where.refuse("expected a number");
        return content.get<double>();
    }
    if (kind == "string") {
        if (!content.is_string())
            where.refuse("expected a string");
        return content.get<std::string>();
    }
    if (kind == "timestamp")
        return timestamp(content, where);
    if (kind == "array" || kind == "map") {
        if (depth >= DocumentWireFormat::maxValueDepth)
            where.refuse("nested too deeply");
        if (kind == "array") {
            if (!content.is_array())
                where.refuse("expected a list");
            DocumentValue::Array list;
            list.reserve(content.size());
            for (std::size_t i = 0; i < content.size(); ++i)
                list.push_back(value(content[i], Where(where, i), depth + 1));
            return list;
        }
        if (!content.is_object())
            where.refuse("expected a map");
        DocumentValue::Map map;
        for (auto it = content.begin(); it != content.end(); ++it)
            map.emplace(it.key(), value(it.value(), Where(where, it.key()), depth + 1));
        return map;
    }
    where.refuse("unknown value kind \"" + platform::excerpt(kind) + "\"");
}

DocumentPath documentPath(const Json& json, const Where& where) {
    if (!json.is_string())
        where.refuse("expected a document path");
    auto path = DocumentPath::parse(json.get<std::string>());
    if (!path || !path->isDocument())
        where.refuse("not a document path");
    return *path;
}

DocumentSnapshot document(const Json& json) {
    const Where place("document");
    if (!json.is_object())
        place.refuse("expected an object");
    auto path = documentPath(member(json, "name", place), Where("name"));
    std::optional<Timestamp> updateTime;
    if (auto it = json.find("update_time"); it != json.end())
        updateTime = timestamp(*it, Where("update_time"));
    const auto& fields = member(json, "fields", place);
    const Where fieldsPlace("fields");
    if (!fields.is_object())
        fieldsPlace.refuse("expected an object");
    DocumentData data;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        data.emplace(it.key(), value(it.value(), Where(fieldsPlace, it.key()), 0));
    return {std::move(path), std::move(data), updateTime, {}};
}

// What a decoded event holds, counted as it is built, in bytes of memory (estimates of what the
// standard library and the allocator take).
constexpr std::size_t treeNode = 32; // a std::map node's links and colour, beside its entry
constexpr std::size_t block = 16;    // an allocation's own overhead, at least

std::size_t textCost(const std::string& text) {
    return text.capacity() > 15 ? text.capacity() + 1 + block : 0; // beyond the short buffer
}

std::size_t pathCost(const DocumentPath& path) {
    std::size_t cost = block;
    for (const auto& segment : path.segments())
        cost += sizeof(std::string) + textCost(segment);
    return cost;
}

// A document kept, beside its place in the event's list and its fields: its path, and the block
// that shares its fields.
std::size_t documentCost(const DocumentPath& path) {
    return pathCost(path) + sizeof(DocumentData) + 2 * block;
}

// What the listener makes of a document it takes: its entry in the view (DocumentSet), and,
// until the change is delivered and written, its id among the changed ones and copies of the
// snapshot (not of its fields) in the delivered changes and in what the cache is to write.
std::size_t listenerCost(const DocumentPath& path) {
    const std::size_t copy = sizeof(DocumentSnapshot) + pathCost(path);
    const std::size_t id = treeNode + sizeof(std::string) + textCost(path.lastSegment());
    return DocumentSet::entryOverhead() + id + copy + (id + copy);
}

// One scalar of the JSON text.
struct Scalar {
    enum class Kind { null, boolean, integer, unsignedInteger, real, text, other };
    Kind kind;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0;
    const std::string* text = nullptr;
};

// "seconds" or "nanos" of a timestamp, as read.
struct TimePart {
    enum class State { absent, integer, notInteger, outOfRange };
    State state = State::absent;
    std::int64_t value = 0;
};

// Reads a listen event's JSON as it goes by (platform::json::readJson, nlohmann's SAX interface)
// and builds only what the event carries for the listener: each document straight into its
// snapshot, nothing of what is skipped (other keys, and values of which nothing can be kept
// any more). It takes and refuses what decoding the event's parsed JSON takes and refuses, for
// the same reasons: a key given twice counts with its last value, and of several faults of a
// document the one that decoding it whole would meet first is named. What it builds is counted;
// past `budget` bytes it stops reading.
class EventReader {
public:
    using ListenEvent = DocumentWireFormat::ListenEvent;
    using Entry = std::pair<std::string, DocumentValue>;

    // `budget`: what the event may take in memory: its text and what is built of it, then what is
    // built and what the listener makes of it.
    EventReader(ListenEvent::Kind kind, bool documentTarget, std::size_t size, std::size_t budget)
        : documentTarget_(documentTarget), size_(size), budget_(budget) {
        event_.kind = kind;
    }

    bool null() { return scalar({Scalar::Kind::null}); }
    bool boolean(bool value) {
        Scalar read{Scalar::Kind::boolean};
        read.boolean = value;
        return scalar(read);
    }
    bool number_integer(std::int64_t value) {
        Scalar read{Scalar::Kind::integer};
        read.integer = value;
        return scalar(read);
    }
    bool number_unsigned(std::uint64_t value) {
        Scalar read{Scalar::Kind::unsignedInteger};
        read.unsignedInteger = value;
        return scalar(read);
    }
    bool number_float(double value, const std::string&) {
        Scalar read{Scalar::Kind::real};
        read.real = value;
        return scalar(read);
    }
    bool string(std::string& value) {
        Scalar read{Scalar::Kind::text};
        read.text = &value;
        return scalar(read);
    }
    bool binary(Json::binary_t&) { return scalar({Scalar::Kind::other}); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        if (skipping_ == 0)
            keyed(frames_.back(), name);
        return true;
    }

    // Whether the event is over the budget: while it is read, its text and what is built; once
    // it is taken, what is built and what the listener makes of it.
    bool overBudget() const {
        return spent_ + std::max(size_, listenerSpent_) > budget_;
    }

    // Once the whole text is read: the event, or why it is refused.
    DocumentWireFormat::Result<ListenEvent> result() {
        if (!isObject_)
            return failure("event: expected a JSON object");
        if (event_.kind == ListenEvent::Kind::State && documentTarget_) {
            if (!documentsSeen_)
                return failure("event: missing \"document\"");
        } else {
            if (!documentsSeen_)
                return failure("event: missing \"documents\"");
            if (documentsNotList_)
                return failure("documents: expected a list");
        }
        if (event_.kind == ListenEvent::Kind::Changes) {
            if (!removedSeen_)
                return failure("event: missing \"removed\"");
            if (removedNotList_)
                return failure("removed: expected a list");
            if (removedRefusal_)
                return failure(*removedRefusal_);
        }
        event_.memory = spent_ + listenerSpent_;
        return std::move(event_);
    }

private:
    // What the next value of an open object or list is read as.
    enum class Expect {
        skip,      // nothing of it is kept
        documents, // the event's "documents"
        document,  // one document: an entry of "documents", or a document target's "document"
        removed,   // the event's "removed"
        path,      // one of its entries
        name,      // a document's "name"
        timestamp, // a document's "update_time"
        fields,    // a document's "fields"
        part,      // a timestamp's "seconds" or "nanos"
        value,     // one value {kind: content}: a field, an entry of a list or map value
        content,   // a value's content, of the kind its key names
    };

    // An open object or list of the event, with what it has read so far.
    struct Frame {
        enum class Kind { event, documents, removed, document, timestamp, map, value, list };
        explicit Frame(Kind what, Expect first = Expect::skip) : kind(what), next(first) {}

        Kind kind;
        Expect next;
        std::string key;       // objects: the key of the value being read
        std::size_t count = 0; // lists: values read so far
        int depth = 0;         // a value: its own depth; a map or list: that of its values

        // A document: its "name" (absent, not text, or the text), "update_time" and "fields"
        // (absent, not an object, read: its values, or why they are refused).
        enum class Name { absent, notText, text } name = Name::absent;
        std::string nameText;
        std::optional<DocumentWireFormat::Result<Timestamp>> updateTime;
        enum class Fields { absent, notObject, read } fields = Fields::absent;
        DocumentData data;
        std::optional<std::string> fieldsRefusal;
        // A timestamp.
        TimePart seconds;
        TimePart nanos;
        // A document's fields, or a map: the values read, in the order given (a refused one has
        // null in its place), where the refused ones are and why, and whether the names came in
        // order, each once.
        bool isFields = false;
        std::vector<Entry> entries;
        std::vector<std::pair<std::size_t, std::string>> refusals;
        bool inOrder = true;
        // A list: its values so far; a list, a value, the removed paths: the first refusal.
        DocumentValue::Array list;
        std::optional<std::string> refusal;
        // A value: its kind (the first key), whether another kind was given too, its content.
        std::string valueKind;
        int kinds = 0;
        std::optional<DocumentValue> content;
    };

    struct Level {
        std::string name;
        std::optional<std::size_t> index;
    };

    static DocumentWireFormat::Result<ListenEvent> failure(const std::string& what) {
        return DocumentStoreError::make(DocumentStoreError::dataLoss, what);
    }

    // Counts what is built; false once past the budget, which stops the reading.
    bool spend(std::size_t bytes) {
        spent_ += bytes;
        return !overBudget();
    }

    // Counts what a list grew by.
    template <class List> void grew(const List& list, std::size_t capacityBefore) {
        if (list.capacity() > capacityBefore)
            spend((list.capacity() - capacityBefore) * sizeof(typename List::value_type) + block);
    }

    // A refusal of the value being read, at its place ("fields.list[2]: expected a string").
    std::string refusal(const std::string& why, const char* part = nullptr) const {
        std::vector<PlaceLevel> levels;
        for (const auto& level : place_)
            levels.push_back({level.name, level.index});
        if (part)
            levels.push_back({part, std::nullopt});
        return platform::excerpt(placeText(levels)) + ": " + why;
    }

    bool scalar(const Scalar& read) {
        if (skipping_ > 0)
            return true;
        if (frames_.empty())
            return true; // the event is not an object
        Frame& parent = frames_.back();
        starts(parent);
        take(parent, read);
        return ends(parent);
    }

    bool open(bool object) {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        if (frames_.empty()) {
            isObject_ = object;
            if (object)
                frames_.emplace_back(Frame::Kind::event);
            else
                skipping_ = 1;
            return true;
        }
        Frame& parent = frames_.back();
        starts(parent);
        std::optional<Frame> child = opened(parent, object);
        if (!child)
            skipping_ = 1;
        else
            frames_.push_back(std::move(*child));
        return !overBudget();
    }

    bool close() {
        if (skipping_ > 0) {
            if (--skipping_ > 0 || frames_.empty())
                return true;
            return ends(frames_.back()); // a value skipped whole
        }
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        if (frames_.empty())
            return true; // the event's object
        Frame& parent = frames_.back();
        closed(parent, std::move(done));
        return ends(parent);
    }

    // The values of maps, lists and documents have a place of their own.
    static bool places(const Frame& frame) {
        return frame.kind == Frame::Kind::map || frame.kind == Frame::Kind::list ||
               frame.kind == Frame::Kind::document;
    }

    void starts(const Frame& parent) {
        if (!places(parent))
            return;
        if (parent.kind == Frame::Kind::list)
            place_.push_back({{}, parent.count});
        else
            place_.push_back({parent.key, std::nullopt});
    }

    bool ends(Frame& parent) {
        if (places(parent))
            place_.pop_back();
        ++parent.count;
        return !overBudget();
    }

    void keyed(Frame& frame, std::string& name) {
        frame.key = name;
        frame.next = Expect::skip;
        switch (frame.kind) {
        case Frame::Kind::event: {
            const bool documentState = event_.kind == ListenEvent::Kind::State && documentTarget_;
            if (name == (documentState ? "document" : "documents")) {
                // Given twice, the last counts.
                documentsSeen_ = true;
                documentsNotList_ = false;
                event_.documents.clear();
                event_.refused.clear();
                event_.firstRefusal.reset();
                frame.next = documentState ? Expect::document : Expect::documents;
            } else if (name == "removed" && event_.kind == ListenEvent::Kind::Changes) {
                removedSeen_ = true;
                removedNotList_ = false;
                removedRefusal_.reset();
                event_.removed.clear();
                frame.next = Expect::removed;
            }
            break;
        }
        case Frame::Kind::document:
            if (name == "name") {
                frame.name = Frame::Name::absent;
                frame.next = Expect::name;
            } else if (name == "update_time") {
                frame.updateTime.reset();
                frame.next = Expect::timestamp;
            } else if (name == "fields") {
                frame.fields = Frame::Fields::absent;
                frame.data.clear();
                frame.fieldsRefusal.reset();
                frame.next = Expect::fields;
            }
            break;
        case Frame::Kind::timestamp:
            if (name == "seconds" || name == "nanos")
                frame.next = Expect::part;
            break;
        case Frame::Kind::map:
            if (!frame.entries.empty() && !(frame.entries.back().first < name))
                frame.inOrder = false; // given twice, or out of order: sorted at the end
            frame.next = Expect::value;
            break;
        case Frame::Kind::value:
            if (frame.kinds == 0) {
                frame.valueKind = name;
                frame.kinds = 1;
            } else if (name != frame.valueKind) {
                frame.kinds = 2;
            }
            frame.content.reset();
            frame.refusal.reset();
            if (frame.kinds == 1)
                frame.next = Expect::content;
            break;
        case Frame::Kind::documents:
        case Frame::Kind::removed:
        case Frame::Kind::list:
            break;
        }
    }

    // A scalar read where `parent` expects its next value.
    void take(Frame& parent, const Scalar& read) {
        switch (parent.next) {
        case Expect::skip:
            break;
        case Expect::documents:
            documentsNotList_ = true;
            break;
        case Expect::document:
            if (read.kind != Scalar::Kind::null || !documentTarget_ ||
                parent.kind != Frame::Kind::event)
                refuseDocument(std::nullopt, "document: expected an object");
            break;
        case Expect::removed:
            removedNotList_ = true;
            break;
        case Expect::path:
            removedPath(read);
            break;
        case Expect::name:
            if (read.kind == Scalar::Kind::text) {
                parent.name = Frame::Name::text;
                parent.nameText = *read.text;
                spend(textCost(parent.nameText));
            } else {
                parent.name = Frame::Name::notText;
            }
            break;
        case Expect::timestamp:
            parent.updateTime = DocumentStoreError::make(DocumentStoreError::dataLoss,
                                                         refusal("expected a timestamp object"));
            break;
        case Expect::fields:
            parent.fields = Frame::Fields::notObject;
            break;
        case Expect::part: {
            TimePart& part = parent.key == "seconds" ? parent.seconds : parent.nanos;
            if (read.kind == Scalar::Kind::integer) {
                part = {TimePart::State::integer, read.integer};
            } else if (read.kind == Scalar::Kind::unsignedInteger) {
                if (read.unsignedInteger > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                    part = {TimePart::State::outOfRange, 0};
                else
                    part = {TimePart::State::integer, std::int64_t(read.unsignedInteger)};
            } else {
                part = {TimePart::State::notInteger, 0};
            }
            break;
        }
        case Expect::value:
            valueRead(parent, refusal("expected an object with one value kind"));
            break;
        case Expect::content:
            content(parent, read);
            break;
        }
    }

    // An object or list opens where `parent` expects its next value: the frame that reads it,
    // or none to skip it.
    std::optional<Frame> opened(Frame& parent, bool object) {
        switch (parent.next) {
        case Expect::skip:
            return std::nullopt;
        case Expect::documents:
            if (object) {
                documentsNotList_ = true;
                return std::nullopt;
            }
            return Frame{Frame::Kind::documents, Expect::document};
        case Expect::document:
            if (!object) {
                refuseDocument(std::nullopt, "document: expected an object");
                return std::nullopt;
            }
            return Frame{Frame::Kind::document};
        case Expect::removed:
            if (object) {
                removedNotList_ = true;
                return std::nullopt;
            }
            return Frame{Frame::Kind::removed, Expect::path};
        case Expect::path:
            removedPath({Scalar::Kind::other});
            return std::nullopt;
        case Expect::name:
            parent.name = Frame::Name::notText;
            return std::nullopt;
        case Expect::timestamp:
            if (object)
                return Frame{Frame::Kind::timestamp};
            parent.updateTime = DocumentStoreError::make(DocumentStoreError::dataLoss,
                                                         refusal("expected a timestamp object"));
            return std::nullopt;
        case Expect::fields:
            if (!object) {
                parent.fields = Frame::Fields::notObject;
                return std::nullopt;
            }
            parent.fields = Frame::Fields::read;
            {
                Frame fields{Frame::Kind::map};
                fields.isFields = true;
                return fields;
            }
        case Expect::part: {
            TimePart& part = parent.key == "seconds" ? parent.seconds : parent.nanos;
            part = {TimePart::State::notInteger, 0};
            return std::nullopt;
        }
        case Expect::value:
            if (object) {
                Frame value{Frame::Kind::value};
                value.depth = parent.depth;
                return value;
            }
            valueRead(parent, refusal("expected an object with one value kind"));
            return std::nullopt;
        case Expect::content:
            return openedContent(parent, object);
        }
        return std::nullopt;
    }

    // A frame closed: what it read goes to the frame around it.
    void closed(Frame& parent, Frame done) {
        switch (done.kind) {
        case Frame::Kind::document:
            finishDocument(done);
            break;
        case Frame::Kind::timestamp: {
            auto read = timestamp(done);
            if (parent.kind == Frame::Kind::document)
                parent.updateTime = std::move(read);
            else if (read.ok())
                parent.content = DocumentValue(read.value());
            else
                parent.refusal = read.error().message;
            break;
        }
        case Frame::Kind::map: {
            auto read = resolved(done);
            auto* why = std::get_if<std::string>(&read);
            if (done.isFields && why)
                parent.fieldsRefusal = std::move(*why);
            else if (done.isFields)
                parent.data = std::move(std::get<DocumentData>(read));
            else if (why)
                parent.refusal = std::move(*why);
            else
                parent.content = DocumentValue(std::move(std::get<DocumentData>(read)));
            break;
        }
        case Frame::Kind::list:
            if (done.refusal)
                parent.refusal = std::move(done.refusal);
            else
                parent.content = DocumentValue(std::move(done.list));
            break;
        case Frame::Kind::value:
            if (done.kinds != 1 || (!done.refusal && !done.content))
                valueRead(parent, refusal("expected an object with one value kind"));
            else if (done.refusal)
                valueRead(parent, std::move(*done.refusal));
            else
                valueRead(parent, std::move(*done.content));
            break;
        case Frame::Kind::event:
        case Frame::Kind::documents:
        case Frame::Kind::removed:
            break;
        }
    }

    // A value of a map or list, read: kept, or refused with its reason.
    void valueRead(Frame& parent, std::variant<DocumentValue, std::string> read) {
        auto* why = std::get_if<std::string>(&read);
        if (parent.kind == Frame::Kind::list) {
            if (why) {
                parent.refusal = std::move(*why);
                parent.list = {};
                parent.next = Expect::skip; // the list is refused whole
            } else {
                const auto capacity = parent.list.capacity();
                parent.list.push_back(std::move(std::get<DocumentValue>(read)));
                grew(parent.list, capacity);
            }
            return;
        }
        spend(textCost(parent.key));
        const auto capacity = parent.entries.capacity();
        if (why) {
            spend(textCost(*why) + sizeof(std::pair<std::size_t, std::string>));
            parent.refusals.emplace_back(parent.entries.size(), std::move(*why));
            parent.entries.emplace_back(std::move(parent.key), DocumentValue());
        } else {
            parent.entries.emplace_back(std::move(parent.key),
                                        std::move(std::get<DocumentValue>(read)));
        }
        grew(parent.entries, capacity);
    }

    // A map read whole: its values by name, the last of a name given twice; or, when that of a
    // name is refused, why (the first such name's, in name order).
    std::variant<DocumentData, std::string> resolved(Frame& map) {
        auto& entries = map.entries;
        if (map.inOrder) {
            if (!map.refusals.empty())
                return std::move(map.refusals.front().second);
            return DocumentData::fromSorted(std::move(entries));
        }
        // Sorted into a list of their own, which takes the place of the one read.
        const std::size_t transient = entries.size() * sizeof(std::uint32_t) + block;
        const std::size_t read = entries.capacity() * sizeof(Entry) + block;
        spend(transient + entries.size() * sizeof(Entry) + block);
        std::vector<std::uint32_t> order(entries.size());
        std::vector<Entry> sorted;
        sorted.reserve(entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return entries[a].first < entries[b].first;
        });
        const auto refusal = [&](std::uint32_t index) -> std::string* {
            const auto at = std::lower_bound(
                map.refusals.begin(), map.refusals.end(), std::size_t(index),
                [](const auto& refused, std::size_t position) { return refused.first < position; });
            return at != map.refusals.end() && at->first == index ? &at->second : nullptr;
        };
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && entries[order[i + 1]].first == entries[order[i]].first)
                continue; // an earlier value of the name
            if (auto* why = refusal(order[i]))
                return std::move(*why);
            sorted.push_back(std::move(entries[order[i]]));
        }
        spent_ -= transient + read;
        return DocumentData::fromSorted(std::move(sorted));
    }

    // A scalar as a value's content, of the kind its key names.
    void content(Frame& value, const Scalar& read) {
        const std::string& kind = value.valueKind;
        const auto refuse = [&](const char* why) { value.refusal = refusal(why); };
        if (kind == "null") {
            if (read.kind == Scalar::Kind::null)
                value.content = DocumentValue(nullptr);
            else
                refuse("expected null");
        } else if (kind == "boolean") {
            if (read.kind == Scalar::Kind::boolean)
                value.content = DocumentValue(read.boolean);
            else
                refuse("expected true or false");
        } else if (kind == "integer") {
            if (read.kind == Scalar::Kind::integer)
                value.content = DocumentValue(read.integer);
            else if (read.kind != Scalar::Kind::unsignedInteger)
                refuse("expected an integer");
            else if (read.unsignedInteger > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                refuse("integer out of range");
            else
                value.content = DocumentValue(std::int64_t(read.unsignedInteger));
        } else if (kind == "double") {
            if (read.kind == Scalar::Kind::integer)
                value.content = DocumentValue(double(read.integer));
            else if (read.kind == Scalar::Kind::unsignedInteger)
                value.content = DocumentValue(double(read.unsignedInteger));
            else if (read.kind == Scalar::Kind::real)
                value.content = DocumentValue(read.real);
            else
                refuse("expected a number");
        } else if (kind == "string") {
            if (read.kind == Scalar::Kind::text) {
                // A copy: as long as the text, where the parser's buffer has grown by doubling.
                value.content = DocumentValue(*read.text);
                spend(textCost(*value.content->get<std::string>()));
            } else {
                refuse("expected a string");
            }
        } else {
            refuseContent(value);
        }
    }

    // An object or list as a value's content: the frame that reads it, or none.
    std::optional<Frame> openedContent(Frame& value, bool object) {
        const std::string& kind = value.valueKind;
        if (kind == "timestamp" && object)
            return Frame{Frame::Kind::timestamp};
        const bool list = kind == "array";
        if ((list || kind == "map") && value.depth < DocumentWireFormat::maxValueDepth &&
            object != list) {
            Frame nested{list ? Frame::Kind::list : Frame::Kind::map, Expect::value};
            nested.depth = value.depth + 1;
            return nested;
        }
        refuseContent(value);
        return std::nullopt;
    }

    // Why a value's content is refused, when it is not the scalar, object or list its kind takes.
    void refuseContent(Frame& value) {
        const std::string& kind = value.valueKind;
        std::string why;
        if (kind == "null")
            why = "expected null";
        else if (kind == "boolean")
            why = "expected true or false";
        else if (kind == "integer")
            why = "expected an integer";
        else if (kind == "double")
            why = "expected a number";
        else if (kind == "string")
            why = "expected a string";
        else if (kind == "timestamp")
            why = "expected a timestamp object";
        else if ((kind == "array" || kind == "map") &&
                 value.depth >= DocumentWireFormat::maxValueDepth)
            why = "nested too deeply";
        else if (kind == "array")
            why = "expected a list";
        else if (kind == "map")
            why = "expected a map";
        else
            why = "unknown value kind \"" + platform::excerpt(kind) + "\"";
        value.refusal = refusal(why);
    }

    DocumentWireFormat::Result<Timestamp> timestamp(const Frame& read) const {
        const auto refused = [](std::string why) -> DocumentWireFormat::Result<Timestamp> {
            return DocumentStoreError::make(DocumentStoreError::dataLoss, std::move(why));
        };
        for (const char* part : {"seconds", "nanos"}) {
            const TimePart& value = part[0] == 's' ? read.seconds : read.nanos;
            if (value.state == TimePart::State::absent)
                return refused(refusal(std::string("missing \"") + part + "\""));
            if (value.state == TimePart::State::notInteger)
                return refused(refusal("expected an integer", part));
            if (value.state == TimePart::State::outOfRange)
                return refused(refusal("integer out of range", part));
        }
        if (read.seconds.value < minSeconds || read.seconds.value > maxSeconds)
            return refused(refusal("out of range", "seconds"));
        if (read.nanos.value < 0 || read.nanos.value > 999999999)
            return refused(refusal("out of range", "nanos"));
        return Timestamp{read.seconds.value, static_cast<std::int32_t>(read.nanos.value)};
    }

    void removedPath(const Scalar& read) {
        if (removedRefusal_)
            return; // the event is refused for the first
        std::optional<DocumentPath> path;
        if (read.kind == Scalar::Kind::text)
            path = DocumentPath::parse(*read.text);
        if (read.kind != Scalar::Kind::text)
            removedRefusal_ = "removed: expected a document path";
        else if (!path || !path->isDocument())
            removedRefusal_ = "removed: not a document path";
        else if (spend(pathCost(*path))) {
            const auto capacity = event_.removed.capacity();
            event_.removed.push_back(std::move(*path));
            grew(event_.removed, capacity);
        }
    }

    void refuseDocument(std::optional<DocumentPath> path, std::string why) {
        spend(path ? pathCost(*path) : 0);
        const auto capacity = event_.refused.capacity();
        event_.refused.push_back(std::move(path));
        grew(event_.refused, capacity);
        if (!event_.firstRefusal)
            event_.firstRefusal = DocumentStoreError::make(DocumentStoreError::dataLoss, why);
    }

    // A document read whole: kept, or refused for the first fault that decoding it would meet.
    void finishDocument(Frame& document) {
        std::optional<DocumentPath> path;
        if (document.name == Frame::Name::text)
            if (auto parsed = DocumentPath::parse(document.nameText);
                parsed && parsed->isDocument())
                path = std::move(parsed);
        std::optional<std::string> why;
        if (document.name == Frame::Name::absent)
            why = "document: missing \"name\"";
        else if (document.name == Frame::Name::notText)
            why = "name: expected a document path";
        else if (!path)
            why = "name: not a document path";
        else if (document.updateTime && !document.updateTime->ok())
            why = document.updateTime->error().message;
        else if (document.fields == Frame::Fields::absent)
            why = "document: missing \"fields\"";
        else if (document.fields == Frame::Fields::notObject)
            why = "fields: expected an object";
        else if (document.fieldsRefusal)
            why = document.fieldsRefusal;
        if (why) {
            refuseDocument(std::move(path), std::move(*why));
            return;
        }
        listenerSpent_ += listenerCost(*path);
        if (!spend(documentCost(*path)))
            return;
        std::optional<Timestamp> updateTime;
        if (document.updateTime)
            updateTime = document.updateTime->value();
        const auto capacity = event_.documents.capacity();
        event_.documents.push_back(
            {std::move(*path), std::move(document.data), updateTime, SnapshotMetadata{}});
        grew(event_.documents, capacity);
    }

    const bool documentTarget_;
    const std::size_t size_;
    const std::size_t budget_;
    std::size_t spent_ = 0;         // built
    std::size_t listenerSpent_ = 0; // what the listener will make of what is built
    ListenEvent event_;
    std::vector<Frame> frames_;
    std::vector<Level> place_;
    int skipping_ = 0; // depth into a value being skipped
    bool isObject_ = false;
    bool documentsSeen_ = false; // "documents", or a document target's "document"
    bool documentsNotList_ = false;
    bool removedSeen_ = false;
    bool removedNotList_ = false;
    std::optional<std::string> removedRefusal_;
};

// The longest string or number of a JSON text, in characters as written.
std::size_t longestToken(std::string_view text) {
    std::size_t longest = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            for (; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            longest = std::max(longest, i - start);
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = i;
            while (i < n && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                             text[i] == 'E' || (text[i] >= '0' && text[i] <= '9')))
                ++i;
            longest = std::max(longest, i - start);
        } else {
            ++i;
        }
    }
    return longest;
}

} // namespace

DocumentWireFormat::Result<DocumentSnapshot>
DocumentWireFormat::decodeDocument(std::string_view text) {
    const auto json = platform::json::tryParse(text, maxJsonDepth);
    if (!json)
        return failure("document: not JSON");
    return decodeDocument(*json);
}

DocumentWireFormat::Result<DocumentSnapshot> DocumentWireFormat::decodeDocument(const Json& json) {
    try {
        return document(json);
    } catch (const DecodeError& e) {
        return failure(e.what());
    }
}

DocumentWireFormat::Result<DocumentValue> DocumentWireFormat::decodeValue(const Json& json) {
    try {
        return value(json, Where("value"), 0);
    } catch (const DecodeError& e) {
        return failure(e.what());
    }
}

DocumentWireFormat::Result<DocumentWireFormat::ListenEvent>
DocumentWireFormat::decodeListenEvent(std::string_view type, std::string_view data,
                                      bool documentTarget, std::size_t maxMemory) {
    ListenEvent::Kind kind;
    if (type == "state")
        kind = ListenEvent::Kind::State;
    else if (type == "changes" && !documentTarget)
        kind = ListenEvent::Kind::Changes;
    else
        return failure("event: unexpected type \"" + platform::excerpt(type) + "\"");
    // The JSON reader keeps the token it reads in two buffers that grow by doubling, and copies
    // it into its message when it stops at it: up to 8 times the longest string or number, on
    // top of the text.
    const std::size_t reading = data.size() + 8 * longestToken(data);
    if (reading > maxMemory)
        return DocumentStoreError::make(DocumentStoreError::resourceExhausted,
                                        "reading it would need more than " +
                                            std::to_string(maxMemory >> 20) + " MiB of memory");
    EventReader reader(kind, documentTarget, reading, maxMemory);
    try {
        platform::json::readJson(data, reader, maxJsonDepth);
    } catch (const DecodeError& e) {
        return failure(std::string("event: not JSON: ") + e.what());
    } catch (const std::bad_alloc&) {
        return DocumentStoreError::make(DocumentStoreError::resourceExhausted,
                                        "too large to decode in the memory available");
    }
    if (reader.overBudget())
        return DocumentStoreError::make(DocumentStoreError::resourceExhausted,
                                        "taking it would need more than " +
                                            std::to_string(maxMemory >> 20) + " MiB of memory");
    return reader.result();
}

Json DocumentWireFormat::encodeValue(const DocumentValue& value) {
    return std::visit(
        [](const auto& content) -> Json {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return {{"null", nullptr}};
            } else if constexpr (std::is_same_v<T, bool>) {
                return {{"boolean", content}};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return {{"integer", content}};
            } else if constexpr (std::is_same_v<T, double>) {
                return {{"double", content}};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return {{"string", content}};
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                return {{"timestamp", {{"seconds", content.seconds}, {"nanos", content.nanoseconds}}}};
            } else if constexpr (std::is_same_v<T, DocumentValue::Array>) {
                Json list = Json::array();
                for (const auto& element : content)
                    list.push_back(encodeValue(element));
                return {{"array", list}};
            } else {
                return {{"map", encodeFields(content)}};
            }
        },
        value.storage());
}

Json DocumentWireFormat::encodeFields(const DocumentData& fields) {
    Json object = Json::object();
    for (const auto& [key, element] : fields)
        object[key] = encodeValue(element);
    return object;
}

Json DocumentWireFormat::encodeDocument(const DocumentSnapshot& document) {
    Json json = {{"name", document.path.string()},
                 {"fields", document.data ? encodeFields(*document.data) : Json::object()}};
    if (document.updateTime)
        json["update_time"] = {{"seconds", document.updateTime->seconds},
                               {"nanos", document.updateTime->nanoseconds}};
    return json;
}
