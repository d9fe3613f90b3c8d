#include "platform/objectstore/TextCase.h"

#include "platform/log/Log.h"
#include "platform/posix/DynamicLibrary.h"

#include <optional>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>
#include <vector>

namespace platform::objectstore {

namespace {

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// ICU's case mapping, loaded on the first text beyond ASCII: most processes never need it,
// and loading ICU costs every start a few milliseconds. The names carry ICU's version suffix
// (the headers' renaming macros give them).
#define VELMORA_ICU_NAME2(name) #name
#define VELMORA_ICU_NAME(name) VELMORA_ICU_NAME2(name)

struct CaseMapping {
    decltype(&::u_strFromUTF8) fromUtf8 = nullptr;
    decltype(&::u_strToUpper) toUpper = nullptr;
    decltype(&::u_strToUTF8) toUtf8 = nullptr;

    // Nothing (logged once) when ICU cannot be loaded.
    static const CaseMapping* get() {
        static const std::optional<CaseMapping> mapping = load();
        return mapping ? &*mapping : nullptr;
    }

private:
    static std::optional<CaseMapping> load() {
        const DynamicLibrary handle("libicuuc.so." U_ICU_VERSION_SHORT);
        CaseMapping mapping;
        if (handle.resolve(VELMORA_ICU_NAME(u_strFromUTF8), mapping.fromUtf8) &&
            handle.resolve(VELMORA_ICU_NAME(u_strToUpper), mapping.toUpper) &&
            handle.resolve(VELMORA_ICU_NAME(u_strToUTF8), mapping.toUtf8))
            return mapping;
        platform::printLine("Text case: cannot load ICU, letters beyond ASCII keep their case: " +
                            handle.error());
        return std::nullopt;
    }
};

std::string asciiUppercased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Runs an ICU conversion into `out`, growing it once when ICU asks for more room.
template <class T, class Convert> bool convert(std::vector<T>& out, Convert run) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = run(out.data(), static_cast<std::int32_t>(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        length = run(out.data(), static_cast<std::int32_t>(out.size()), status);
    }
    if (U_FAILURE(status))
        return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
}

} // namespace

std::string uppercasedText(std::string_view text) {
    const CaseMapping* icu = nullptr;
    if (isAscii(text) || !isValidUtf8(text) || !(icu = CaseMapping::get()))
        return asciiUppercased(text);
    // UTF-16 needs at most one unit per byte; upper case can grow a text (ß gives SS).
    std::vector<UChar> wide(text.size());
    std::vector<UChar> upper(text.size() + 16);
    std::vector<char> bytes(text.size() + 16);
    const bool done =
        convert(wide,
                [&](UChar* out, std::int32_t room, UErrorCode& status) {
                    std::int32_t length = 0;
                    icu->fromUtf8(out, room, &length, text.data(),
                                  static_cast<std::int32_t>(text.size()), &status);
                    return length;
                }) &&
        convert(upper,
                [&](UChar* out, std::int32_t room, UErrorCode& status) {
                    // The empty locale is the root locale.
                    return icu->toUpper(out, room, wide.data(),
                                        static_cast<std::int32_t>(wide.size()), "", &status);
                }) &&
        convert(bytes, [&](char* out, std::int32_t room, UErrorCode& status) {
            std::int32_t length = 0;
            icu->toUtf8(out, room, &length, upper.data(), static_cast<std::int32_t>(upper.size()),
                        &status);
            return length;
        });
    return done ? std::string(bytes.begin(), bytes.end()) : asciiUppercased(text);
}

} // namespace platform::objectstore
