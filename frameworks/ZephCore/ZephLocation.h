#pragma once

#include "frameworks/ZephCore/Server.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// A location as the VPN engine reports it: a city, a country, an address and the server.
class ZephLocation : public ZephModel<ZephLocation> {
public:
    static constexpr std::string_view className = "ZephLocation";

    std::shared_ptr<ZephCity> city;
    std::shared_ptr<ZephCountry> country;
    std::optional<std::string> ip;
    std::shared_ptr<Server> server;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephLocation>;

} // namespace zephcore
