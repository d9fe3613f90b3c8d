/*
 * Gives the single JSON key of an inventory's time stamp, written even when it is 0.
 */
#include "frameworks/ZephCore/ZephTimestamp.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephTimestamp::visitFields(Visitor& visit, Self& self) {
    visit("localTimeStamp", self.localTimeStamp);
}

template class ZephModel<ZephTimestamp>;

} // namespace zephcore
