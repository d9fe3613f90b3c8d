#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// An inventory access token with the reseller it belongs to (`resellerId` as decimal text).
class AccessTokenModel : public ZephModel<AccessTokenModel> {
public:
    static constexpr std::string_view className = "AccessTokenModel";

    std::optional<std::string> accessToken;
    std::optional<std::string> resellerId;
    std::optional<std::string> resellerUid;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<AccessTokenModel>;

} // namespace zephcore
