#include "devservice/DevService.h"
#include "devservice/routes/Collector.h"
#include "devservice/routes/RouteModules.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

namespace devservice {

namespace {

using platform::json::Json;

// Reads a batch, {"token": text, "batch": [object, ...]}, as the parser meets it, building no
// document: checks its form, counts its items and writes the compact JSON text of each while
// there are at most Collector::maxBatchItems of them. A member given twice counts as its last
// value, as in a parsed document; nesting deeper than a parsed document may is refused.
class BatchReader final : public nlohmann::json_sax<Json> {
public:
    struct Batch {
        std::string token;
        std::size_t count = 0;
        std::vector<std::string> records; // empty when there are too many
    };

    // Nothing when the body is not a batch.
    static std::optional<Batch> read(const std::string& body) {
        BatchReader reader;
        if (!Json::sax_parse(body.begin(), body.end(), &reader) || !reader.token_ ||
            !reader.batch_ || !reader.allObjects_)
            return std::nullopt;
        return Batch{std::move(*reader.token_), reader.count_, std::move(reader.records_)};
    }

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return number(value); }
    bool number_unsigned(number_unsigned_t value) override { return number(value); }
    bool number_float(number_float_t, const string_t& text) override { return scalar(text); }
    bool binary(binary_t&) override { return false; }
    bool string(string_t& value) override {
        if (depth_ == 1 && member_ == Member::Token) {
            token_ = std::move(value);
            return true;
        }
        if (!inItem())
            return scalar({});
        separate();
        quote(value);
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            member_ = name == "token"   ? Member::Token
                      : name == "batch" ? Member::Batch
                                        : Member::Other;
        } else if (inItem()) {
            separate();
            quote(name);
            text_ += ':';
            needsComma_ = false;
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
            needsComma_ = false;
        }
        if (inBatch_ && depth_ >= 2) // an item, or an object inside one
            openContainer('{');
        return open();
    }
    bool end_object() override {
        --depth_;
        if (inBatch_ && depth_ >= 2) {
            closeContainer('}');
            if (depth_ == 2 && capturing_) { // the item is whole
                text_.shrink_to_fit();
                records_.push_back(std::exchange(text_, {}));
            }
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
        else if (inItem())
            openContainer('[');
        return open();
    }
    bool end_array() override {
        --depth_;
        if (inBatch_ && depth_ == 1)
            inBatch_ = false;
        else if (inItem())
            closeContainer(']');
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Member { Token, Batch, Other };

    // Inside an item of the batch: its members and everything below them.
    bool inItem() const { return inBatch_ && depth_ >= 3; }

    bool open() { return ++depth_ <= platform::json::defaultMaxDepth; }

    // A value other than an object or array; `text` is its JSON form.
    bool scalar(std::string_view text) {
        if (depth_ == 0)
            return false;
        if (depth_ == 1)
            memberValue(false);
        else if (inBatch_ && depth_ == 2)
            notAnObject();
        else if (inItem()) {
            separate();
            put(text);
        }
        return true;
    }

    template <typename Number> bool number(Number value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return scalar(std::string_view(digits, std::size_t(end - digits)));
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

    void openContainer(char bracket) {
        separate();
        put(bracket);
        needsComma_ = false;
    }
    void closeContainer(char bracket) {
        put(bracket);
        needsComma_ = true;
    }

    void separate() {
        if (needsComma_)
            put(',');
        needsComma_ = true;
    }
    void put(char c) {
        if (capturing_)
            text_ += c;
    }
    void put(std::string_view text) {
        if (capturing_)
            text_ += text;
    }
    // `value` as a JSON string, escaped as the library prints it.
    void quote(std::string_view value) {
        if (!capturing_)
            return;
        text_ += '"';
        for (const char c : value) {
            switch (c) {
            case '"':
                text_ += "\\\"";
                break;
            case '\\':
                text_ += "\\\\";
                break;
            case '\b':
                text_ += "\\b";
                break;
            case '\f':
                text_ += "\\f";
                break;
            case '\n':
                text_ += "\\n";
                break;
            case '\r':
                text_ += "\\r";
                break;
            case '\t':
                text_ += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                    text_ += escape;
                } else {
                    text_ += c;
                }
            }
        }
        text_ += '"';
    }

    int depth_ = 0; // containers open
    Member member_ = Member::Other;
    std::optional<std::string> token_;
    bool batch_ = false;   // the batch member is an array
    bool inBatch_ = false; // inside it
    bool allObjects_ = true;
    std::size_t count_ = 0;
    bool capturing_ = false; // writing the current item's text
    bool needsComma_ = false;
    std::string text_;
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
