#include "platform/json/JsonWriter.h"

#include "platform/json/FileOutput.h"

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

namespace {

// The bytes a JSON text holds as they are: printable ASCII but the quote and the backslash.
constexpr auto plainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
    return plain;
}();

} // namespace

inline void JsonWriter::put(char c) {
    output_->write_character(c);
}

inline void JsonWriter::put(std::string_view text) {
    output_->write_characters(text.data(), text.size());
}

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

void JsonWriter::key(std::string_view name) {
    afterKey_ = false;
    // The common case, a plain name inside an object, in one piece: separator, new line and
    // indent, the quoted name and the colon.
    const bool indented = indent_ >= 0;
    const std::size_t spaces = indented ? open_.size() * static_cast<std::size_t>(indent_) : 0;
    const std::size_t longest = 1 + (indented ? 1 + spaces : 0) + name.size() + 4;
    if (!open_.empty() && longest <= FileOutput::blockSize &&
        std::all_of(name.begin(), name.end(),
                    [](char c) { return plainBytes[static_cast<unsigned char>(c)]; })) {
        Container& container = open_.back();
        char* const start = output_->room(longest);
        char* at = start;
        if (!container.empty)
            *at++ = ',';
        container.empty = false;
        if (indented) {
            *at++ = '\n';
            std::memset(at, ' ', spaces);
            at += spaces;
        }
        *at++ = '"';
        std::memcpy(at, name.data(), name.size());
        at += name.size();
        *at++ = '"';
        *at++ = ':';
        if (indented)
            *at++ = ' ';
        output_->wrote(static_cast<std::size_t>(at - start));
        afterKey_ = true;
        return;
    }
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
    std::size_t spaces = depth * static_cast<std::size_t>(indent_);
    put('\n');
    while (spaces > 0) {
        const std::size_t n = std::min(spaces, FileOutput::blockSize);
        std::memset(output_->room(n), ' ', n);
        output_->wrote(n);
        spaces -= n;
    }
}

// Plain text is copied between its quotes as it is checked; anything else is escaped (and
// invalid UTF-8 replaced) by the serialiser itself.
void JsonWriter::text(std::string_view text) {
    const std::size_t size = text.size();
    if (size + 2 <= FileOutput::blockSize) {
        char* at = output_->room(size + 2);
        std::size_t i = 0;
        while (i < size && plainBytes[static_cast<unsigned char>(text[i])]) {
            at[i + 1] = text[i];
            ++i;
        }
        if (i == size) {
            at[0] = '"';
            at[size + 1] = '"';
            output_->wrote(size + 2);
            return;
        }
    } else if (std::all_of(text.begin(), text.end(),
                           [](char c) { return plainBytes[static_cast<unsigned char>(c)]; })) {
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
