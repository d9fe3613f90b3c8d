#include "platform/json/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdio.h>

namespace platform::json {

// The serialiser's own escaping, for texts that need more than a copy.
class JsonWriter::Escaper {
public:
    explicit Escaper(const std::shared_ptr<FileOutput>& output)
        : serializer_(output, ' ', Json::error_handler_t::replace) {}
    void write(std::string_view text) { serializer_.dump(Json(text), false, false, 0); }

private:
    nlohmann::detail::serializer<Json> serializer_;
};

JsonWriter::JsonWriter(std::FILE* file, int indent)
    : file_(file), output_(std::make_shared<FileOutput>(file)), indent_(indent) {
    ::flockfile(file_);
    open_.reserve(16);
}

JsonWriter::~JsonWriter() {
    output_->flush();
    ::funlockfile(file_);
}

void JsonWriter::beginObject() { beginContainer('{'); }
void JsonWriter::endObject() { endContainer('}'); }
void JsonWriter::beginArray() { beginContainer('['); }
void JsonWriter::endArray() { endContainer(']'); }

// A key that needs escaping or does not fit a block, or the key of a top-level value.
void JsonWriter::keySlow(std::string_view name) {
    afterKey_ = false;
    beforeValue();
    text(name);
    put(indent_ >= 0 ? std::string_view(": ") : std::string_view(":"));
    afterKey_ = true;
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    constexpr std::size_t longest = 20; // "-9223372036854775808"
    char* at = output_->room(longest);
    output_->wrote(static_cast<std::size_t>(std::to_chars(at, at + longest, number).ptr - at));
}

void JsonWriter::value(double number) {
    beforeValue();
    if (!std::isfinite(number)) {
        put("null");
        return;
    }
    char buffer[64];
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, number);
    put(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void JsonWriter::value(bool flag) {
    beforeValue();
    put(flag ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::null() {
    beforeValue();
    put("null");
}

// An element (or an object's key) after a value of the same container: a separator, then the
// new line.
void JsonWriter::separate() {
    Container& container = open_.back();
    if (!container.empty)
        put(',');
    container.empty = false;
    newLine(open_.size());
}

void JsonWriter::beginContainer(char open) {
    beforeValue();
    put(open);
    open_.push_back({});
}

void JsonWriter::endContainer(char close) {
    const bool empty = open_.back().empty;
    open_.pop_back();
    if (!empty)
        newLine(open_.size());
    put(close);
}

void JsonWriter::newLine(std::size_t depth) {
    if (indent_ < 0)
        return;
    std::size_t spaces = depth * static_cast<std::size_t>(indent_);
    put('\n');
    while (spaces > 0) {
        const std::size_t n = std::min(spaces, FileOutput::blockSize);
        std::memset(output_->room(n), ' ', n);
        output_->wrote(n);
        spaces -= n;
    }
}

// Text that needs escaping (and invalid UTF-8 replaced), escaped by the serialiser itself, or
// plain text longer than a block.
void JsonWriter::textSlow(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), plain)) {
        put('"');
        put(text);
        put('"');
        return;
    }
    if (!escaper_)
        escaper_ = std::make_unique<Escaper>(output_);
    escaper_->write(text);
}

bool JsonWriter::ok() {
    return output_->flush();
}

} // namespace platform::json
