#pragma once

#include "platform/json/Json.h"

#include <array>
#include <string>
#include <string_view>

// The body of the account server's port-forwarding reply; every key is required and "status"
// must be "active", "disabled" or "expired" (platform::json::DecodeError otherwise).
struct PortForwardingResponseModel {
    enum class Status { Active, Disabled, Expired };

    bool allOpened = false;      // "open_all_ports"
    bool allBlocked = false;     // "block_all_ports"
    bool blockAllExcept = false; // "block_all_ports_except"
    std::string enabledPorts;    // "ports"
    Status status = Status::Disabled;
    std::string expiryDate; // "expiry_date"

    static const std::array<std::string_view, 6>& codingKeys();
};
void from_json(const platform::json::Json& json, PortForwardingResponseModel& reply);
void to_json(platform::json::Json& json, const PortForwardingResponseModel& reply);
