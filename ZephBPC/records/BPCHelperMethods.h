#pragma once

#include "ZephBPC/records/BaseException.h"
#include "ZephBPC/records/ZephException.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephbpc {

// Small operations that the library's network, service and facade code share.
class BPCHelperMethods {
public:
    // The base followed by "/" and each component in order; nothing is trimmed or collapsed.
    // No base gives the empty text.
    static std::string joinPath(const std::optional<std::string>& base,
                                const std::vector<std::string>& components);

    // The library's public error for a failure of the network layer.
    static ZephExceptionPtr mapNetworkError(const BaseExceptionPtr& error);

    // Prints the error chain on standard output for the named source ("AccessToken",
    // "InventoryApi", "S3AmazonApi"), one line "message : code" per error.
    static void reportError(const BaseExceptionPtr& error, std::string_view tag);

    // Upper case by Unicode's case mapping ("ål" gives "ÅL"), the same in every locale.
    static std::string uppercased(std::string_view text);
};

} // namespace zephbpc
