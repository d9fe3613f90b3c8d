// The secure random values of Crypto.h, from the kernel's generator: no cryptographic library
// is needed for them.
#include "platform/crypto/Crypto.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace platform::crypto {

Bytes randomBytes(std::size_t size) {
    Bytes out(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(out.data() + filled, size - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("secure random generator failed");
        filled += static_cast<std::size_t>(got);
    }
    return out;
}

std::int64_t randomInteger(std::int64_t low, std::int64_t high) {
    if (low > high)
        throw std::invalid_argument("randomInteger: low > high");
    const std::uint64_t range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    if (range == UINT64_MAX) {
        auto b = randomBytes(8);
        std::uint64_t v = 0;
        for (auto byte : b)
            v = (v << 8) | byte;
        return static_cast<std::int64_t>(v);
    }
    const std::uint64_t span = range + 1;
    // Reject draws from the incomplete last block so every value is equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    while (true) {
        auto b = randomBytes(8);
        std::uint64_t v = 0;
        for (auto byte : b)
            v = (v << 8) | byte;
        if (v < limit)
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + v % span);
    }
}

std::string randomUuid() {
    Bytes b = randomBytes(16);
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 0x0f]);
    }
    return out;
}

} // namespace platform::crypto
