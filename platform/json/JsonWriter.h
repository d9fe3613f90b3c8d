#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::json {

class FileOutput;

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

    void value(std::string_view text);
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

    void beforeValue();
    void beginContainer(char open);
    void endContainer(char close);
    void newLine(std::size_t depth);
    void text(std::string_view text);
    void put(char c);
    void put(std::string_view text);

    std::FILE* file_;
    std::shared_ptr<FileOutput> output_; // what every piece goes through
    int indent_;
    bool afterKey_ = false;
    std::vector<Container> open_;
    std::unique_ptr<Escaper> escaper_;
};

} // namespace platform::json
