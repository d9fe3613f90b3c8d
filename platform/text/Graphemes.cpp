#include "platform/text/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>

namespace platform::text {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// One character iterator per thread: making one loads the break rules, which costs more than
// walking a few thousand characters.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

} // namespace

GraphemePrefix graphemePrefix(std::string_view text, std::size_t limit) {
    GraphemePrefix prefix;
    if (text.empty())
        return prefix;
    icu::BreakIterator* iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (!iterator || U_FAILURE(status)) {
        // Without the break rules, code points are the best count there is.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                continue; // a continuation byte
            if (prefix.graphemes == limit) {
                prefix.bytes = i;
                prefix.whole = false;
                return prefix;
            }
            ++prefix.graphemes;
        }
        prefix.bytes = text.size();
        return prefix;
    }
    iterator->setText(utext.get(), status);
    if (U_FAILURE(status))
        return prefix;
    std::int32_t boundary = iterator->first();
    while (prefix.graphemes < limit) {
        const std::int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE)
            break;
        boundary = next;
        ++prefix.graphemes;
    }
    // A UText over UTF-8 reports native (byte) offsets.
    prefix.bytes = static_cast<std::size_t>(boundary);
    prefix.whole = prefix.bytes >= text.size();
    iterator->setText(icu::UnicodeString()); // lets go of the text before it goes
    return prefix;
}

std::size_t graphemeCount(std::string_view text) {
    return graphemePrefix(text, std::numeric_limits<std::size_t>::max()).graphemes;
}

bool isBlank(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            return false;
    }
    return true;
}

} // namespace platform::text
