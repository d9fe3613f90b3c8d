#pragma once

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephSDK/ServerFilter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephsdk {

// What to connect to, and how. The target is fixed by the initialiser: a country, a city (their
// data centres, or the engine's own lookup when they have none), a dedicated host name, or
// smart-connect tags (the best location of the latency ordering). The protocol options and
// server filters are set afterwards.
//
// Protocols dialled: `protocol`, then `secondaryProtocol` and `tertiaryProtocol`, each tried
// when the one before fails to dial. With `enableProtocolSwitch`, the engine fills unset
// fallbacks with protocols of its own choice; without it, unset fallbacks are skipped.
// `useLastSuccessfulDialedProtocol` lets the engine choose: the protocol of its last
// successful dial first, then every other protocol it knows.
class ZephProperties {
    struct Key {
        explicit Key() = default;
    };

public:
    // Each gives nothing when its target is missing (no country or city, an empty host name).
    static std::shared_ptr<ZephProperties>
    initWithCountry(std::shared_ptr<zephcore::ZephCountry> country,
                    std::shared_ptr<zephcore::ZephProtocol> protocol);
    static std::shared_ptr<ZephProperties>
    initWithCity(std::shared_ptr<zephcore::ZephCity> city,
                 std::shared_ptr<zephcore::ZephProtocol> protocol);
    static std::shared_ptr<ZephProperties>
    initWithDedicatedHostName(std::string hostName,
                              std::shared_ptr<zephcore::ZephProtocol> protocol);
    // `initWithProtocol:andTags:`: tags are raw values of zephcore::ZephSmartConnectTag.
    static std::shared_ptr<ZephProperties>
    initWithProtocol(std::shared_ptr<zephcore::ZephProtocol> protocol,
                     std::vector<std::int64_t> tags);

    explicit ZephProperties(Key) {}

    const std::shared_ptr<zephcore::ZephCountry>& country() const { return country_; }
    const std::shared_ptr<zephcore::ZephCity>& city() const { return city_; }
    const std::optional<std::string>& dedicatedHostName() const { return dedicatedHostName_; }
    const std::vector<std::int64_t>& smartConnectTags() const { return smartConnectTags_; }

    std::shared_ptr<zephcore::ZephProtocol> protocol;
    std::shared_ptr<zephcore::ZephProtocol> secondaryProtocol;
    std::shared_ptr<zephcore::ZephProtocol> tertiaryProtocol;
    bool useLastSuccessfulDialedProtocol = false;
    bool enableProtocolSwitch = false;
    std::vector<std::shared_ptr<ServerFilter>> serverFilters;

private:
    std::shared_ptr<zephcore::ZephCountry> country_;
    std::shared_ptr<zephcore::ZephCity> city_;
    std::optional<std::string> dedicatedHostName_;
    std::vector<std::int64_t> smartConnectTags_;
};

} // namespace zephsdk
