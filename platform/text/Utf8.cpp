/*
 * Checks UTF-8 in one pass: the lead byte gives the sequence length, the continuation bytes are
 * folded into a code point, and the finished code point is tested against the allowed ranges.
 */
#include "platform/text/Utf8.h"

#include <cstdint>

namespace platform::text {

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Zero marks a byte that cannot start a sequence: a stray continuation byte (0x80 to 0xbf)
        // or 0xf8 and above.
        const std::size_t length = c < 0x80          ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xe  ? 3
                                   : (c >> 3) == 0x1e ? 4
                                                      : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        // The mask keeps the payload bits of the lead byte: for length 3, 0x7f >> 3 is 0x0f, the
        // low four bits.
        std::uint32_t cp = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc >> 6) != 0x2)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Indexed by length. The bytes C0 80 decode to 0, below the 0x80 a two-byte form must
        // reach, so they are refused as overlong.
        static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

} // namespace platform::text
