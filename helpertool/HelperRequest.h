#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One request as it arrives in a frame (see HelperProtocol.h).
struct HelperRequest {
    // Echoed in every answer; nothing when absent or not an integer.
    std::optional<std::int64_t> id;
    // The command word, then its parameter; empty when the request is not a non-empty array of
    // texts under "arguments" (or its id is not an integer).
    std::vector<std::string> arguments;
};

// Reads one frame's payload. Nothing when it is not a JSON text, nests deeper than any request
// does, or repeats a key within an object (which value the sender meant is unknowable).
std::optional<HelperRequest> parseHelperRequest(std::string_view frame);
