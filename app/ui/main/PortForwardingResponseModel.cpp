/*
 * Converts the port-forwarding reply to and from JSON. The flags and texts are copied as they are,
 * the expiry date without being parsed, while the status travels as a word and is matched against
 * statusTexts in both directions.
 */
#include "app/ui/main/PortForwardingResponseModel.h"

namespace {

// Indexed by the value of Status, so the order must follow the enumerators: index 2 is "expired"
// and Status::Expired. A new status needs an entry at the same position.
constexpr std::array<std::string_view, 3> statusTexts = {"active", "disabled", "expired"};

} // namespace

const std::array<std::string_view, 6>& PortForwardingResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 6> keys = {
        "open_all_ports", "block_all_ports", "block_all_ports_except",
        "ports",          "status",          "expiry_date"};
    return keys;
}

void from_json(const platform::json::Json& json, PortForwardingResponseModel& reply) {
    reply.allOpened = platform::json::getBool(json, "open_all_ports");
    reply.allBlocked = platform::json::getBool(json, "block_all_ports");
    reply.blockAllExcept = platform::json::getBool(json, "block_all_ports_except");
    reply.enabledPorts = platform::json::getString(json, "ports");
    const auto status = platform::json::getString(json, "status");
    // Exact, case-sensitive search: "disabled" stops at index 1, while "Active" runs to 3, the
    // table's size, and throws before the cast could yield an invalid Status. The four fields
    // above are already written by then.
    std::size_t index = 0;
    while (index < statusTexts.size() && statusTexts[index] != status)
        ++index;
    if (index == statusTexts.size())
        throw platform::json::DecodeError("status", "unknown port-forwarding status");
    reply.status = static_cast<PortForwardingResponseModel::Status>(index);
    reply.expiryDate = platform::json::getString(json, "expiry_date");
}

void to_json(platform::json::Json& json, const PortForwardingResponseModel& reply) {
    json = {{"open_all_ports", reply.allOpened},
            {"block_all_ports", reply.allBlocked},
            {"block_all_ports_except", reply.blockAllExcept},
            {"ports", reply.enabledPorts},
            {"status", std::string(statusTexts[static_cast<std::size_t>(reply.status)])},
            {"expiry_date", reply.expiryDate}};
}
