#pragma once

#include "app/cloud/DocumentSnapshot.h"

// One change of a collection since the listener's previous snapshot.
struct DocumentChange {
    enum class Type { Added, Modified, Removed };

    Type type;
    // The document after the change (before it, for a removal).
    DocumentSnapshot document;
};
