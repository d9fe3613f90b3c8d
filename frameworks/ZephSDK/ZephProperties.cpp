/*
 * Builds connection properties through four factories, each filling one kind of target plus the
 * primary protocol. The target fields are private and have no setters, so callers choose the
 * target here and adjust the public options afterwards. Callers of the first three factories must
 * be ready for a null result.
 */
#include "frameworks/ZephSDK/ZephProperties.h"

namespace zephsdk {

std::shared_ptr<ZephProperties>
ZephProperties::initWithCountry(std::shared_ptr<zephcore::ZephCountry> country,
                                std::shared_ptr<zephcore::ZephProtocol> protocol) {
    if (!country)
        return nullptr;
    // make_shared needs a public constructor; the private Key type is what keeps other code from
    // using it.
    auto properties = std::make_shared<ZephProperties>(Key{});
    properties->country_ = std::move(country);
    properties->protocol = std::move(protocol);
    return properties;
}

std::shared_ptr<ZephProperties>
ZephProperties::initWithCity(std::shared_ptr<zephcore::ZephCity> city,
                             std::shared_ptr<zephcore::ZephProtocol> protocol) {
    if (!city)
        return nullptr;
    auto properties = std::make_shared<ZephProperties>(Key{});
    properties->city_ = std::move(city);
    properties->protocol = std::move(protocol);
    return properties;
}

std::shared_ptr<ZephProperties>
ZephProperties::initWithDedicatedHostName(std::string hostName,
                                          std::shared_ptr<zephcore::ZephProtocol> protocol) {
    // Refusing an empty name means the optional is either unset or given real text.
    if (hostName.empty())
        return nullptr;
    auto properties = std::make_shared<ZephProperties>(Key{});
    properties->dedicatedHostName_ = std::move(hostName);
    properties->protocol = std::move(protocol);
    return properties;
}

std::shared_ptr<ZephProperties>
ZephProperties::initWithProtocol(std::shared_ptr<zephcore::ZephProtocol> protocol,
                                 std::vector<std::int64_t> tags) {
    // Unlike the others, this accepts an empty list, so a non-null result does not prove that a
    // target was given.
    auto properties = std::make_shared<ZephProperties>(Key{});
    properties->smartConnectTags_ = std::move(tags);
    properties->protocol = std::move(protocol);
    return properties;
}

} // namespace zephsdk
