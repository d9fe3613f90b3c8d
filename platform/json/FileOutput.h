#pragma once

#include "platform/json/Json.h"

#include <cstdio>
#include <cstring>
#include <stdio.h>

namespace platform::json {

// The serialiser's output into a file, which the caller holds locked. The pieces (most a few
// bytes) gather in a block of the output's own and go to the file a block at a time: one
// library call per block instead of one per piece. flush() sends what is held; the destructor
// does too.
class FileOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    static constexpr std::size_t blockSize = 8192;

    explicit FileOutput(std::FILE* file) : file_(file) {}
    ~FileOutput() override { flush(); }
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    void write_character(char c) override {
        if (used_ == blockSize)
            flush();
        buffer_[used_++] = c;
    }
    void write_characters(const char* s, std::size_t length) override {
        if (length > blockSize - used_) {
            flush();
            if (length >= blockSize) {
                ok_ &= ::fwrite_unlocked(s, 1, length, file_) == length;
                return;
            }
        }
        std::memcpy(buffer_ + used_, s, length);
        used_ += length;
    }

    // Room for `length` bytes (at most blockSize) at the end of the block, sending the block on
    // first when it lacks the room; wrote() then counts what was put there.
    char* room(std::size_t length) {
        if (length > blockSize - used_)
            flush();
        return buffer_ + used_;
    }
    void wrote(std::size_t length) { used_ += length; }

    // Sends what is held to the file; false once a write failed.
    bool flush() {
        if (used_ > 0)
            ok_ &= ::fwrite_unlocked(buffer_, 1, used_, file_) == used_;
        used_ = 0;
        return ok_;
    }

private:
    std::FILE* file_;
    bool ok_ = true;
    std::size_t used_ = 0;
    char buffer_[blockSize];
};

} // namespace platform::json
