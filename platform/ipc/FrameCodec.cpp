/*
 * Frames messages on a byte stream: a payload's length in four bytes, highest first, then the
 * payload. append() gathers bytes in whatever pieces they come, and next() takes out one whole
 * frame at a time. A length over maxFrameSize_ breaks the decoder, which from then on drops input
 * and yields nothing.
 */
#include "platform/ipc/FrameCodec.h"

namespace platform::ipc {

std::string encodeFrame(std::string_view payload) {
    const auto size = std::uint32_t(payload.size());
    std::string frame;
    frame.reserve(4 + payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(char((size >> shift) & 0xff));
    frame.append(payload);
    return frame;
}

void FrameDecoder::append(std::string_view bytes) {
    if (broken_)
        return;
    if (offset_ > 0 && offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    buffer_.append(bytes);
}

bool FrameDecoder::hasFrame() const {
    if (broken_ || pendingBytes() < 4)
        return false;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size = (size << 8) | std::uint8_t(buffer_[offset_ + std::size_t(i)]);
    // An oversized length answers true without waiting for its payload; only next() marks the
    // decoder broken.
    return size > maxFrameSize_ || pendingBytes() >= 4 + std::size_t(size);
}

std::optional<std::string> FrameDecoder::next() {
    if (broken_ || pendingBytes() < 4)
        return std::nullopt;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size = (size << 8) | std::uint8_t(buffer_[offset_ + std::size_t(i)]);
    if (size > maxFrameSize_) {
        broken_ = true;
        buffer_.clear();
        offset_ = 0;
        return std::nullopt;
    }
    if (pendingBytes() < 4 + std::size_t(size))
        return std::nullopt;
    std::string payload = buffer_.substr(offset_ + 4, size);
    offset_ += 4 + size;
    // Erasing only past the half saves moving the rest for each small frame: with 100 bytes
    // buffered as ten 10-byte frames, the sixth call erases 60.
    if (offset_ > buffer_.size() / 2) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    return payload;
}

} // namespace platform::ipc
