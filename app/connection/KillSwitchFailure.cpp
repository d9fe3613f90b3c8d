/*
 * Turns a kill-switch failure into a reportable error, and narrows the helper client's reason for
 * not answering to the cause told to the user.
 */
#include "app/connection/KillSwitchFailure.h"

platform::Error KillSwitchFailure::error() const {
    // A failed switch-off gives code 2, so renumbering Operation changes the reported codes.
    return platform::Error(errorDomain, static_cast<std::int64_t>(operation),
                           operation == Operation::enable
                               ? "The kill switch could not be switched on."
                               : "The kill switch could not be switched off.");
}

KillSwitchFailure::Cause KillSwitchFailure::causeOf(std::optional<zephhelper::Unanswered> why) {
    switch (why.value_or(zephhelper::Unanswered::silent)) {
    case zephhelper::Unanswered::refuses:
        return Cause::refusesThisVersion;
    case zephhelper::Unanswered::notMember:
        return Cause::notMember;
    // Without a default label, compilers can warn about an unhandled new reason, which would end
    // as didNotAnswer.
    case zephhelper::Unanswered::unreachable:
    case zephhelper::Unanswered::silent:
        break;
    }
    return Cause::didNotAnswer;
}
