#include "ZephBPC/api/UpdateInventoryDelegate.h"

namespace zephbpc {

// Out of line, so that the class's type information and virtual table live in the library
// alone: a host's delegate derives from the library's one.
UpdateInventoryDelegate::~UpdateInventoryDelegate() = default;

} // namespace zephbpc
