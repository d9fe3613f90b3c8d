#pragma once

#include "app/core/CoreDataService.h"

#include <vector>

// The entities of "Velmora.sqlite": its numbered migrations, oldest first.
// 1: "AppNotification", with an index on (username, id) for the per-user lookups.
// 2: "AppError", with indexes on id and on (domain, code).
// Every table keeps its rows' insertion order in the key Z_PK.
struct CloudStoreSchema {
    static const std::vector<CoreDataMigration>& migrations();
};
