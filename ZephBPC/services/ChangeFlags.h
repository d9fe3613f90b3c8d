#pragma once

#include "ZephBPC/network/WireModel.h"

#include <algorithm>
#include <optional>

namespace zephbpc {

// The change flags of a document entry ("added", "updated", "deleted"). A flag counts only when
// it is present and true.
class ChangeFlags {
public:
    static bool isSet(const std::optional<bool>& flag) { return flag.value_or(false); }

    template <class E> static bool added(const E& entry) { return isSet(entry.is_added); }
    template <class E> static bool updated(const E& entry) { return isSet(entry.is_updated); }
    template <class E> static bool deleted(const E& entry) { return isSet(entry.is_deleted); }
    // "updated" or "deleted".
    template <class E> static bool changed(const E& entry) {
        return updated(entry) || deleted(entry);
    }

    // Whether an entry of the list carries a flag.
    template <class M> static bool anyFlagged(const std::optional<ModelList<M>>& list) {
        if (!list)
            return false;
        return std::any_of(list->begin(), list->end(), [](const auto& entry) {
            return entry && (added(*entry) || changed(*entry));
        });
    }
    // Whether an entry of an owner's data centres, protocols or custom attributes carries a
    // flag: only then can an update of the owner change its lists or their members.
    template <class E> static bool membersFlagged(const E& owner) {
        return anyFlagged(owner.data_centers) || anyFlagged(owner.protocols) ||
               anyFlagged(owner.custom_attributes);
    }

    // The entries of a list of the document; an absent list has none.
    template <class M> static const ModelList<M>& entries(const std::optional<ModelList<M>>& list) {
        static const ModelList<M> none;
        return list ? *list : none;
    }
};

} // namespace zephbpc
