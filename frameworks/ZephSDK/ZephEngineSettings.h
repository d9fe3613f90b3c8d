#pragma once

#include "frameworks/ZephCore/LatencySource.h"
#include "frameworks/ZephSDK/LocationResolver.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zephsdk {

// How the simulated engine behaves: its timings, traffic and collaborators. The defaults feel
// like a real tunnel in the demo: about a second from connect to connected.
struct ZephEngineSettings {
    using Duration = platform::SteadyClock::duration;

    // From creation to the delegate's initialised callback.
    Duration initializationDelay = std::chrono::milliseconds(300);
    // Choosing the server, before the first dial.
    Duration findServerDelay = std::chrono::milliseconds(250);
    // One dial of one protocol (a scripted dial may take another time).
    Duration dialDelay = std::chrono::milliseconds(750);
    // From disconnect to disconnected.
    Duration disconnectDelay = std::chrono::milliseconds(300);
    // How often the packets handler is told the byte totals while connected.
    Duration packetsInterval = std::chrono::seconds(1);

    // Traffic while connected, in bytes per second.
    std::uint64_t bytesInPerSecond = 180'000;
    std::uint64_t bytesOutPerSecond = 42'000;

    // The protocols the engine knows, in the order it falls back to them.
    std::vector<std::string> protocolOrder{"IKEV", "IPSEC", "TCP", "UDP"};
    // The interface the tunnel is said to use (the simulated engine makes none).
    std::string tunnelInterface = "zeph0";

    // The inventory the engine looks locations up in; none knows no location.
    std::shared_ptr<LocationResolver> resolver;
    // Where the last connection is kept between runs when the configuration asks for it
    // (persistVPNDetails); empty: LastConnectionStore::defaultFile().
    std::filesystem::path lastConnectionFile;
    // The engine's thread; none gives the engine a serial queue of its own.
    std::shared_ptr<platform::Executor> executor;
    // Installed as the source of zephcore::LatencyOrdering::shared() when the engine is created
    // (the simulated network's latencies by default); none leaves the ordering's source alone.
    std::shared_ptr<zephcore::LatencySource> latencySource = defaultLatencySource();

    static std::shared_ptr<zephcore::LatencySource> defaultLatencySource();
};

} // namespace zephsdk
