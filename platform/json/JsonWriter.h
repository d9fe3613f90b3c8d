#pragma once

#include "platform/json/FileOutput.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::json {

// Writes one JSON value to a file as it goes, event by event, without building a tree. The text
// is exactly what dumpTo() prints for the same value with the same indent: the caller gives
// object keys in sorted order (as the tree holds them), and invalid UTF-8 in texts is replaced.
// The file stays locked while the writer lives; the text reaches it in blocks, all of it by the
// time the writer is gone or ok() was asked.
class JsonWriter {
public:
    // `indent` < 0 writes compact text, else one member per line indented by `indent` spaces.
    explicit JsonWriter(std::FILE* file, int indent = -1);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key; its value follows.
    void key(std::string_view name);
    // The same for a name the caller has found plain (isPlain): it goes out unchecked.
    void plainKey(std::string_view name);
    // True when `text` goes between quotes as it is: printable ASCII but the quote and backslash.
    static bool isPlain(std::string_view text) {
        for (const char c : text)
            if (!plain(c))
                return false;
        return true;
    }

    void value(std::string_view text) {
        beforeValue();
        this->text(text);
    }
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(double number); // NaN and infinities as null
    void value(bool flag);
    void null();

    // Sends what the writer holds to the file; false once a write failed.
    bool ok();

private:
    struct Container {
        bool empty = true;
    };
    class Escaper;

    // The bytes a JSON text holds as they are: printable ASCII but the quote and the backslash.
    static constexpr std::array<bool, 256> plainBytes = [] {
        std::array<bool, 256> plain{};
        for (int byte = 0x20; byte < 0x80; ++byte)
            plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
        return plain;
    }();
    static bool plain(char c) { return plainBytes[static_cast<unsigned char>(c)]; }

    // The common cases are written here, where the callers' code takes them in; what needs more
    // (escapes, long pieces) goes through the out-of-line forms.
    void beforeValue() {
        if (afterKey_)
            afterKey_ = false;
        else if (!open_.empty())
            separate();
    }
    void separate();
    void keySlow(std::string_view name);
    void text(std::string_view text);
    void textSlow(std::string_view text);
    void beginContainer(char open);
    void endContainer(char close);
    void newLine(std::size_t depth);
    void put(char c) { output_->write_character(c); }
    void put(std::string_view text) { output_->write_characters(text.data(), text.size()); }

    std::FILE* file_;
    std::shared_ptr<FileOutput> output_; // what every piece goes through
    int indent_;
    bool afterKey_ = false;
    std::vector<Container> open_;
    std::unique_ptr<Escaper> escaper_;
};

inline void JsonWriter::key(std::string_view name) {
    if (isPlain(name))
        plainKey(name);
    else
        keySlow(name);
}

// A plain name inside an object, in one piece: separator, new line and indent, the quoted name
// and the colon.
inline void JsonWriter::plainKey(std::string_view name) {
    const bool indented = indent_ >= 0;
    const std::size_t spaces = indented ? open_.size() * static_cast<std::size_t>(indent_) : 0;
    const std::size_t longest = 1 + (indented ? 1 + spaces : 0) + name.size() + 4;
    if (open_.empty() || longest > FileOutput::blockSize) {
        keySlow(name);
        return;
    }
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
}

// Plain text is copied between its quotes as it is checked.
inline void JsonWriter::text(std::string_view text) {
    const std::size_t size = text.size();
    if (size + 2 > FileOutput::blockSize) {
        textSlow(text);
        return;
    }
    char* at = output_->room(size + 2);
    for (std::size_t i = 0; i < size; ++i) {
        if (!plain(text[i])) {
            textSlow(text);
            return;
        }
        at[i + 1] = text[i];
    }
    at[0] = '"';
    at[size + 1] = '"';
    output_->wrote(size + 2);
}

} // namespace platform::json
