#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One request frame of a client (see HelperProtocol.h): {"id": n, "arguments": [word, ...]}.
struct HelperRequest {
    // The "id" to echo in the answers: nothing when absent or when the frame is not an object.
    std::optional<std::int64_t> id;
    // The command word and its parameters: nothing unless "arguments" is a non-empty array of
    // texts and an "id", if present, is an integer. Such a request is answered with [-1].
    std::optional<std::vector<std::string>> arguments;

    // The request of a frame; nothing when the frame is not JSON.
    static std::optional<HelperRequest> parse(std::string_view frame);
};
