/*
 * Hands the manager to whichever validator is current when the call is made.
 */
#include "frameworks/ZephCore/ManagerProtocol.h"

namespace zephcore {

void ManagerProtocol::validate(ValidateCompletion authToken) const {
    TokenValidator::current()->validate(*this, std::move(authToken));
}

} // namespace zephcore
