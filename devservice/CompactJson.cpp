/*
 * Pulls the text of one named member out of a JSON object in a single parse, without building a
 * document tree. Parser events reach a reader that counts the open containers and, from the wanted
 * key until its value ends, passes them on to a text writer. The result is handed out only after
 * the whole input has parsed, so an error behind the member still yields nothing.
 */
#include "devservice/CompactJson.h"

#include <cstdio>
#include <utility>

namespace devservice {

using platform::json::Json;

// The reader reserves room for the whole input, so spare capacity is given up before the text is
// moved out and the writer left empty.
std::string CompactJsonText::take() {
    needsComma_ = false;
    text_.shrink_to_fit();
    return std::exchange(text_, {});
}

void CompactJsonText::quote(std::string_view value) {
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

namespace {

// Writes the text of one member of the top object while the parser reads the whole.
class MemberReader final : public SaxTextReader {
public:
    // `size`: the length of the whole text, which the member's is not longer than.
    MemberReader(std::string_view name, std::size_t size) : name_(name) { text_.reserve(size); }

    bool string(string_t& value) override {
        if (depth_ == 0)
            return false;
        if (capturing_)
            text_.string(value);
        return valueEnded();
    }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            // Compared at depth 1 only, so a nested key of the same name starts no capture: for
            // "a", {"b":{"a":1},"a":[2]} gives [2].
            capturing_ = name == name_;
            if (capturing_)
                text_.clear(); // a member given again: its last value counts
        } else if (capturing_) {
            text_.key(name);
        }
        return true;
    }
    bool start_object(std::size_t) override { return open('{'); }
    bool end_object() override { return close('}'); }
    // An array as the top value stops the parse, as a bare string or literal does.
    bool start_array(std::size_t) override { return depth_ > 0 && open('['); }
    bool end_array() override { return close(']'); }

    std::optional<std::string> member() {
        if (!found_)
            return std::nullopt;
        return text_.take();
    }

private:
    bool literal(std::string_view text) override {
        if (depth_ == 0)
            return false;
        if (capturing_)
            text_.literal(text);
        return valueEnded();
    }
    bool open(char bracket) {
        if (capturing_)
            text_.open(bracket);
        return ++depth_ <= platform::json::defaultMaxDepth;
    }
    bool close(char bracket) {
        // Lowered first, so the bracket that closes the member's own container brings the depth
        // back to 1, where valueEnded() stops capturing.
        --depth_;
        if (capturing_)
            text_.close(bracket);
        return valueEnded();
    }
    // A value ended: one at the top object's level is a whole member's.
    bool valueEnded() {
        if (depth_ == 1 && capturing_) {
            capturing_ = false;
            found_ = true;
        }
        return true;
    }

    // A view: the caller's characters must outlive the reader.
    std::string_view name_;
    int depth_ = 0; // containers open
    bool capturing_ = false;
    bool found_ = false;
    CompactJsonText text_;
};

} // namespace

std::optional<std::string> compactMember(const std::string& text, std::string_view name) {
    MemberReader reader(name, text.size());
    if (!Json::sax_parse(text.begin(), text.end(), &reader))
        return std::nullopt;
    return reader.member();
}

} // namespace devservice
