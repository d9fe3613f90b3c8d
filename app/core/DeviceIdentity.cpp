/*
 * Reads the machine's id and model name from system files and turns the id into a UUID bound to
 * the application. The overloads without parameters choose the files and leave the work to the
 * others. An empty text signals failure throughout, which is how the second machine-id file gets
 * its turn.
 */
#include "app/core/DeviceIdentity.h"

#include "platform/bundle/Bundle.h"
#include "platform/crypto/Crypto.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The first line of a small text file, without surrounding white space.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    // The unsigned char matters: isspace is undefined for negative values, which bytes above 127
    // could otherwise give.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    line.erase(line.begin(), std::find_if(line.begin(), line.end(), notSpace));
    line.erase(std::find_if(line.rbegin(), line.rend(), notSpace).base(), line.end());
    return line;
}

bool isMachineId(std::string_view id) {
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

std::string deviceIdentifier(const fs::path& machineIdFile, std::string_view applicationId) {
    const std::string machineId = firstLine(machineIdFile);
    if (!isMachineId(machineId))
        return {};
    // Changing this text in any way, even the ":", gives every machine a new identifier.
    std::string hash = platform::crypto::sha256Hex(machineId + ":" + std::string(applicationId));
    hash.resize(32);
    // A version 4, variant 1 UUID, as the platform's hardware UUIDs read.
    hash[12] = '4';
    // The low two bits of the digit choose the replacement: "e" is 14, 14 & 3 is 2, which gives
    // "a".
    hash[16] = "89ab"[std::stoi(hash.substr(16, 1), nullptr, 16) & 3];
    std::transform(hash.begin(), hash.end(), hash.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // Groups of 8, 4, 4, 4 and 12 digits, so the two digits set above open the third and fourth
    // groups.
    return hash.substr(0, 8) + "-" + hash.substr(8, 4) + "-" + hash.substr(12, 4) + "-" +
           hash.substr(16, 4) + "-" + hash.substr(20, 12);
}

std::string deviceIdentifier() {
    const std::string application = platform::Bundle::main()->applicationBundleIdentifier();
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (auto id = deviceIdentifier(file, application); !id.empty())
            return id;
    return {};
}

std::string deviceModel(const fs::path& productNameFile) {
    std::string model = firstLine(productNameFile);
    return platform::text::isValidUtf8(model) ? model : std::string();
}

std::string deviceModel() {
    return deviceModel("/sys/class/dmi/id/product_name");
}
