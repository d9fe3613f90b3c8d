#pragma once

#include "app/cloud/DocumentChange.h"
#include "app/cloud/DocumentSet.h"
#include "app/cloud/SnapshotMetadata.h"

#include <vector>

// A collection as one snapshot saw it: its documents by id, and what changed since the
// listener's previous snapshot (removals first, then additions and modifications by id; the
// first snapshot lists every document as added). The documents are shared with the listener
// and its other snapshots (DocumentSet), so a snapshot costs what changed; the from-cache flag
// of the snapshot is `metadata`'s, and each change's document carries it too.
struct QuerySnapshot {
    DocumentSet documents;
    std::vector<DocumentChange> documentChanges;
    SnapshotMetadata metadata;
};
