// The secure random values of Crypto.h, from the kernel's generator: no cryptographic library
// is needed for them.
#include "platform/crypto/Crypto.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <sys/random.h>
#include <pthread.h>

namespace platform::crypto {

namespace {

void fillRandom(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(out + filled, size - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("secure random generator failed");
        filled += static_cast<std::size_t>(got);
    }
}

// Counts the forks this process went through (as a child); read without a system call.
std::atomic<unsigned> forkGeneration{0};

unsigned currentForkGeneration() {
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
        return true;
    }();
    (void)registered;
    return forkGeneration.load(std::memory_order_relaxed);
}

// Identifiers are drawn in bulk: one system call serves 256 of them. A forked child starts on
// a fresh block, so parent and child never hand out the same bytes.
struct UuidPool {
    std::array<unsigned char, 4096> bytes;
    std::size_t used = bytes.size();
    unsigned generation = 0;

    const unsigned char* take16() {
        const unsigned now = currentForkGeneration();
        if (used == bytes.size() || generation != now) {
            fillRandom(bytes.data(), bytes.size());
            used = 0;
            generation = now;
        }
        const unsigned char* out = bytes.data() + used;
        used += 16;
        return out;
    }
};

} // namespace

Bytes randomBytes(std::size_t size) {
    Bytes out(size);
    fillRandom(out.data(), size);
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
    thread_local UuidPool pool;
    std::array<unsigned char, 16> b;
    const unsigned char* drawn = pool.take16();
    std::copy(drawn, drawn + 16, b.begin());
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 0x0f]);
    }
    return out;
}

} // namespace platform::crypto
