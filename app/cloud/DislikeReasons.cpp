/*
 * Unpacks the reasons list from its cloud document; one bad reason fails the whole decoding.
 */
#include "app/cloud/DislikeReasons.h"

void from_json(const platform::json::Json& json, DislikeReasons& value) {
    const auto& reasons = platform::json::require(json, "reasons");
    if (!reasons.is_array())
        throw platform::json::DecodeError("reasons", "expected a list");
    value.reasons = reasons.get<std::vector<DislikeReasoner::Reason>>();
}
