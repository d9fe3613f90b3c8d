/*
 * Turns a device kind into fixed text; a value outside the enumeration gives an empty view.
 */
#include "frameworks/ZephCore/DeviceTypes.h"

namespace zephcore {

std::string_view rawValue(DeviceTypes type) {
    switch (type) {
    case DeviceTypes::MACOX:
        return "mac";
    }
    return {};
}

} // namespace zephcore
