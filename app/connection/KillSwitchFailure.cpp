#include "app/connection/KillSwitchFailure.h"

platform::Error KillSwitchFailure::error() const {
    return platform::Error(errorDomain, static_cast<std::int64_t>(operation),
                           operation == Operation::enable
                               ? "The kill switch could not be switched on."
                               : "The kill switch could not be switched off.");
}
