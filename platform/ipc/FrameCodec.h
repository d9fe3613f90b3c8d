#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ipc {

// Frames on a byte stream: a 4-byte big-endian payload length, then the payload.
inline constexpr std::size_t defaultMaxFrameSize = std::size_t(1) << 20;

std::string encodeFrame(std::string_view payload);

// Cuts a byte stream into frames. A frame that announces more than the limit breaks the
// stream for good: nothing after it can be trusted to be a frame boundary.
class FrameDecoder {
public:
    explicit FrameDecoder(std::size_t maxFrameSize = defaultMaxFrameSize)
        : maxFrameSize_(maxFrameSize) {}

    void append(std::string_view bytes);

    // The next whole payload; nothing while more bytes are needed or once the stream is broken.
    std::optional<std::string> next();

    bool broken() const { return broken_; }
    // Whether `next` would return a frame (or find the stream broken) without more bytes.
    bool hasFrame() const;
    // Bytes received but not yet returned as a frame.
    std::size_t pendingBytes() const { return buffer_.size() - offset_; }

private:
    std::size_t maxFrameSize_;
    std::string buffer_;
    std::size_t offset_ = 0;
    bool broken_ = false;
};

} // namespace platform::ipc
