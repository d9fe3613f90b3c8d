#pragma once

#include "app/locations/ZephBPC.h"
#include "app/locations/screens/RowView.h"

// One row of a location table: the row and the list section it stands in.
struct ListItem {
    ZephBPC::ServerPtr server;
    RowView::RowType rowType = RowView::RowType::NotSet;
};
