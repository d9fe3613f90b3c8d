#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// The server that the VPN engine dialled.
class Server : public ZephModel<Server> {
public:
    static constexpr std::string_view className = "Server";

    std::optional<std::string> nasIdentifier;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<Server>;

} // namespace zephcore
