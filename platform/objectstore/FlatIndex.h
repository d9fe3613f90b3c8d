#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::objectstore {

// A map from a 64-bit key (an address or a hash) to a position, for hundreds of
// thousands of lookups: open addressing with linear probing in one array, so an insert needs
// no allocation of its own. Key 0 is reserved (an empty slot).
class FlatIndex {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    explicit FlatIndex(std::size_t expected = 0) { rehash(capacityFor(expected)); }

    // The position stored for `key`, or `none`.
    std::size_t find(std::uint64_t key) const {
        for (std::size_t slot = home(key);; slot = (slot + 1) & mask_) {
            const Slot& at = slots_[slot];
            if (at.key == key)
                return at.value;
            if (at.key == 0)
                return none;
        }
    }

    // Stores `value` for `key` unless the key is there; returns the position stored for it and
    // whether it was added.
    std::pair<std::size_t&, bool> tryEmplace(std::uint64_t key, std::size_t value) {
        if ((size_ + 1) * 4 > slots_.size() * 3)
            rehash(slots_.size() * 2);
        for (std::size_t slot = home(key);; slot = (slot + 1) & mask_) {
            Slot& at = slots_[slot];
            if (at.key == key)
                return {at.value, false};
            if (at.key == 0) {
                at = {key, value};
                ++size_;
                return {at.value, true};
            }
        }
    }

    static std::uint64_t keyOf(const void* address) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::size_t value = 0;
    };

    static std::size_t capacityFor(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity * 3 < expected * 4)
            capacity *= 2;
        return capacity;
    }
    // The high bits of a multiplicative hash: addresses differ mostly in their middle bits.
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
    }
    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1)
            --shift_;
        size_ = 0;
        for (const Slot& slot : old)
            if (slot.key != 0)
                tryEmplace(slot.key, slot.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

} // namespace platform::objectstore
