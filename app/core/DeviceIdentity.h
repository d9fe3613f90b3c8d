#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The machine's identity in requests. Both are read anew at every call; nothing is cached.

// A stable identifier of this machine for this application, in upper-case UUID form: derived
// from the system's machine id (/etc/machine-id, else /var/lib/dbus/machine-id) hashed with the
// application bundle identifier, so the raw machine id never leaves the machine and other
// applications cannot correlate it. The empty text when no machine id can be read.
std::string deviceIdentifier();
// The same from a given machine-id file and application identifier.
std::string deviceIdentifier(const std::filesystem::path& machineIdFile,
                             std::string_view applicationId);

// The machine's model name (/sys/class/dmi/id/product_name); the empty text when it cannot be
// read or is not valid UTF-8.
std::string deviceModel();
std::string deviceModel(const std::filesystem::path& productNameFile);
