#pragma once

// What a snapshot says about where its data came from.
struct SnapshotMetadata {
    // The data came from the local cache (the server has not confirmed it on this connection).
    bool isFromCache = false;

    friend bool operator==(const SnapshotMetadata&, const SnapshotMetadata&) = default;
};
