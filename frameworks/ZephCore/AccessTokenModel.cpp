/*
 * Defines the token model's field table and instantiates its base class here, where the table's
 * template body is visible.
 */
#include "frameworks/ZephCore/AccessTokenModel.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void AccessTokenModel::visitFields(Visitor& visit, Self& self) {
    visit("accessToken", self.accessToken);
    visit("resellerId", self.resellerId);
    visit("resellerUid", self.resellerUid);
}

template class ZephModel<AccessTokenModel>;

} // namespace zephcore
