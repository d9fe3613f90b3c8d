#pragma once

#include "app/locations/ZephBPC.h"

// One location row of a list: the location and the list section it stands in. The side panel
// and the location tables build them; the row cell draws one.
struct ListItem {
    // The section a row stands in (a country can stand in a Recent or Favorite row).
    enum class RowType { Recent, Favorite, Country, City, FastestServer, NotSet, DedicatedIp };

    ZephBPC::ServerPtr server;
    RowType rowType = RowType::NotSet;

    friend bool operator==(const ListItem&, const ListItem&) = default;
};
