/*
 * Lists the JSON field of the server model and instantiates its base class, matching the header's
 * extern template.
 */
#include "frameworks/ZephCore/Server.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void Server::visitFields(Visitor& visit, Self& self) {
    visit("nasIdentifier", self.nasIdentifier);
}

template class ZephModel<Server>;

} // namespace zephcore
