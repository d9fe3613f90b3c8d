#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The application's bridge to the inventory library. The location row ZephBPC::Server is
// defined in ZephBPCServer.h. The settings stores include this header, so it must not include
// theirs.
class ZephBPC {
public:
    // Kind of a location row; the integer is the stored form.
    enum class ServerType : std::int64_t {
        Country = 0,
        City = 1,
        FastestServer = 2,
        DedicatedIp = 3
    };

    // One data centre of a location, copied from the core framework's objects.
    struct DataCenter {
        std::int64_t id = 0;
        std::int64_t latency = 0;
        std::optional<std::string> ip;
        std::optional<std::string> hostname;
    };

    class Server;

    // The ServerType of a stored integer; nothing outside 0 to 3.
    static std::optional<ServerType> serverType(std::int64_t rawValue);
};
