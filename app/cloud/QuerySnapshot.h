#pragma once

#include "app/cloud/DocumentChange.h"
#include "app/cloud/DocumentSnapshot.h"
#include "app/cloud/SnapshotMetadata.h"

#include <vector>

// A collection as one snapshot saw it: its documents by id, and what changed since the
// listener's previous snapshot (removals first, then additions and modifications by id; the
// first snapshot lists every document as added).
struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents;
    std::vector<DocumentChange> documentChanges;
    SnapshotMetadata metadata;
};
