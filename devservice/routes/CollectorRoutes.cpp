#include "devservice/CompactJson.h"
#include "devservice/DevService.h"
#include "devservice/routes/Collector.h"
#include "devservice/routes/RouteModules.h"

#include <optional>
#include <utility>

namespace devservice {

namespace {

using platform::json::Json;

// Reads a batch, {"token": text, "batch": [object, ...]}, as the parser meets it, building no
// document: checks its form, counts its items and writes the compact JSON text of each while
// there are at most Collector::maxBatchItems of them. A member given twice counts as its last
// value, as in a parsed document; nesting deeper than a parsed document may is refused.
class BatchReader final : public SaxTextReader {
public:
    struct Batch {
        std::string token;
        std::size_t count = 0;
        // The texts of the items; of the first Collector::maxBatchItems when there are more.
        std::vector<std::string> records;
    };

    // Nothing when the body is not a batch.
    static std::optional<Batch> read(const std::string& body) {
        BatchReader reader;
        if (!Json::sax_parse(body.begin(), body.end(), &reader) || !reader.token_ ||
            !reader.batch_ || !reader.allObjects_)
            return std::nullopt;
        return Batch{std::move(*reader.token_), reader.count_, std::move(reader.records_)};
    }

    bool string(string_t& value) override {
        if (depth_ == 1 && member_ == Member::Token) {
            token_ = std::move(value);
            return true;
        }
        if (!inItem())
            return literal({});
        if (capturing_)
            text_.string(value);
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            member_ = name == "token"   ? Member::Token
                      : name == "batch" ? Member::Batch
                                        : Member::Other;
        } else if (inItem() && capturing_) {
            text_.key(name);
        }
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 1) {
            memberValue(false);
        } else if (inBatch_ && depth_ == 2) {
            ++count_;
            capturing_ = count_ <= Collector::maxBatchItems;
            text_.clear();
        }
        if (inBatch_ && depth_ >= 2 && capturing_) // an item, or an object inside one
            text_.open('{');
        return open();
    }
    bool end_object() override {
        --depth_;
        if (inBatch_ && depth_ >= 2 && capturing_) {
            text_.close('}');
            if (depth_ == 2) // the item is whole
                records_.push_back(text_.take());
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0)
            return false;
        if (depth_ == 1)
            memberValue(true);
        else if (inBatch_ && depth_ == 2)
            notAnObject();
        else if (inItem() && capturing_)
            text_.open('[');
        return open();
    }
    bool end_array() override {
        --depth_;
        if (inBatch_ && depth_ == 1)
            inBatch_ = false;
        else if (inItem() && capturing_)
            text_.close(']');
        return true;
    }

private:
    enum class Member { Token, Batch, Other };

    // Inside an item of the batch: its members and everything below them.
    bool inItem() const { return inBatch_ && depth_ >= 3; }

    bool open() { return ++depth_ <= platform::json::defaultMaxDepth; }

    // A value other than an object or array; `text` is its JSON form.
    bool literal(std::string_view text) override {
        if (depth_ == 0)
            return false;
        if (depth_ == 1)
            memberValue(false);
        else if (inBatch_ && depth_ == 2)
            notAnObject();
        else if (inItem() && capturing_)
            text_.literal(text);
        return true;
    }

    // A value of the top object's current member; `array` when it is an array. A member given
    // again replaces what it held.
    void memberValue(bool array) {
        if (member_ == Member::Token) {
            token_.reset();
        } else if (member_ == Member::Batch) {
            batch_ = array;
            inBatch_ = array;
            allObjects_ = true;
            count_ = 0;
            records_.clear();
        }
    }

    void notAnObject() {
        allObjects_ = false;
        capturing_ = false;
    }

    int depth_ = 0; // containers open
    Member member_ = Member::Other;
    std::optional<std::string> token_;
    bool batch_ = false;   // the batch member is an array
    bool inBatch_ = false; // inside it
    bool allObjects_ = true;
    std::size_t count_ = 0;
    bool capturing_ = false; // writing the current item's text
    CompactJsonText text_;
    std::vector<std::string> records_;
};

} // namespace

std::vector<Collector::Item> Collector::Kept::items() const {
    std::vector<Item> list;
    list.reserve(entries.size());
    for (const auto& entry : entries)
        list.push_back({entry.token, Json::parse(entry.record)});
    return list;
}

std::vector<Collector::Item> Collector::events() const {
    std::lock_guard lock(mutex_);
    return events_.items();
}

std::vector<Collector::Item> Collector::errorReports() const {
    std::lock_guard lock(mutex_);
    return errorReports_.items();
}

std::string Collector::listing(bool errorReports) const {
    std::lock_guard lock(mutex_);
    const auto& kept = errorReports ? errorReports_ : events_;
    std::string text = R"({"items":[)";
    text.reserve(text.size() + kept.bytes + kept.entries.size() + 2);
    for (const auto& entry : kept.entries) {
        if (&entry != &kept.entries.front())
            text += ',';
        text += entry.record;
    }
    text += "]}";
    return text;
}

void Collector::clear() {
    std::lock_guard lock(mutex_);
    events_ = {};
    errorReports_ = {};
}

Collector::Outcome Collector::receive(const std::string& body, bool isErrorReport) {
    auto batch = BatchReader::read(body);
    if (!batch)
        return Outcome::NotABatch;
    if (batch->count > maxBatchItems)
        return Outcome::TooLarge;
    std::vector<Kept::Entry> dropped; // freed after the lock
    std::lock_guard lock(mutex_);
    auto& kept = isErrorReport ? errorReports_ : events_;
    for (auto& record : batch->records) {
        kept.entries.push_back({batch->token, std::move(record)});
        kept.bytes += Kept::size(kept.entries.back());
        while (kept.entries.size() > maxKeptItems || kept.bytes > maxKeptBytes) {
            kept.bytes -= Kept::size(kept.entries.front());
            dropped.push_back(std::move(kept.entries.front()));
            kept.entries.pop_front();
        }
    }
    return Outcome::Recorded;
}

void registerCollectorRoutes(DevService& service) {
    for (const bool errors : {false, true}) {
        const char* path = errors ? "/collect/errors" : "/collect/events";
        service.addRoute(
            {.method = "POST", .path = path, .handler = [&service, errors](const Request& request) {
                 switch (service.state<Collector>().receive(request.body, errors)) {
                 case Collector::Outcome::Recorded:
                     return Response::json({{"status", 1}});
                 case Collector::Outcome::TooLarge:
                     return Response::json({{"error", "batch too large"}}, 413);
                 case Collector::Outcome::NotABatch:
                     break;
                 }
                 return Response::json({{"error", "bad batch"}}, 400);
             }});
        // What was collected so far, for a test in another process: {"items": [record, ...]}.
        service.addRoute(
            {.method = "GET", .path = path, .handler = [&service, errors](const Request&) {
                 return Response{.body = service.state<Collector>().listing(errors)};
             }});
    }
}

} // namespace devservice
