#pragma once

#include <optional>
#include <string>

// The location code of the stored last connection's server; nothing when no last connection is
// stored.
std::optional<std::string> lastConnectedServerCode();
