#pragma once

#include "app/core/AlertContent.h"

#include <string>

// An address shown whole below an alert's texts: a long link wraps anywhere rather than being
// cut at the alert's edge, and it can be selected and copied as it is, but not edited.
class AddressAccessory final : public AlertAccessory {
public:
    explicit AddressAccessory(std::string address) : address(std::move(address)) {}

    const std::string address;
};
