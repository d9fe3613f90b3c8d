#pragma once

#include "app/cloud/DislikeReasoner.h"

#include <vector>

// The cloud document "reasons_dislike/mac": {"reasons": [reason, ...]}.
struct DislikeReasons {
    std::vector<DislikeReasoner::Reason> reasons;
};

// Strict: "reasons" must be a list of reasons that each decode.
void from_json(const platform::json::Json& json, DislikeReasons& value);
