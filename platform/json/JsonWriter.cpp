#include "platform/json/JsonWriter.h"

#include "platform/json/FileOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

JsonWriter::~JsonWriter() { ::funlockfile(file_); }

void JsonWriter::beginObject() { beginContainer('{'); }
void JsonWriter::endObject() { endContainer('}'); }
void JsonWriter::beginArray() { beginContainer('['); }
void JsonWriter::endArray() { endContainer(']'); }

void JsonWriter::key(std::string_view name) {
    afterKey_ = false;
    beforeValue();
    text(name);
    put(indent_ >= 0 ? std::string_view(": ") : std::string_view(":"));
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    this->text(text);
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    put(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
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

// A member's value follows its key; an element (or an object's key) follows a separator.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (open_.empty())
        return;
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
    static constexpr std::string_view spaces = "                                ";
    put('\n');
    for (std::size_t left = depth * static_cast<std::size_t>(indent_); left > 0;) {
        const std::size_t n = std::min(left, spaces.size());
        put(spaces.substr(0, n));
        left -= n;
    }
}

// Printable ASCII without quote or backslash is copied; anything else is escaped (and invalid
// UTF-8 replaced) by the serialiser itself.
void JsonWriter::text(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
        if (!escaper_)
            escaper_ = std::make_unique<Escaper>(output_);
        escaper_->write(text);
        return;
    }
    put('"');
    put(text);
    put('"');
}

bool JsonWriter::ok() const { return output_->ok(); }

void JsonWriter::put(char c) { output_->write_character(c); }

void JsonWriter::put(std::string_view text) { output_->write_characters(text.data(), text.size()); }

} // namespace platform::json
