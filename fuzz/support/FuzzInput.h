#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The entry function every fuzz target defines (libFuzzer's interface). A target that needs
// set-up also defines `extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)`.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzsupport {

// The input as text, exactly as received (no terminator, any bytes).
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view()
                     : std::string_view(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzzsupport
