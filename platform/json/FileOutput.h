#pragma once

#include "platform/json/Json.h"

#include <cstdio>
#include <stdio.h>

namespace platform::json {

// The serialiser's output straight into a (buffered) file, which the caller holds locked.
class FileOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit FileOutput(std::FILE* file) : file_(file) {}
    void write_character(char c) override { ok_ &= ::putc_unlocked(c, file_) != EOF; }
    void write_characters(const char* s, std::size_t length) override {
        ok_ &= ::fwrite_unlocked(s, 1, length, file_) == length;
    }
    bool ok() const { return ok_; }

private:
    std::FILE* file_;
    bool ok_ = true;
};

} // namespace platform::json
