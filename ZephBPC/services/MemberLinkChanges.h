#pragma once

#include "ZephBPC/network/WireModel.h"
#include "ZephBPC/services/ChangeFlags.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

// One list of stored records that an owner links (a country's data centres, a purpose's
// countries, a group's packages, a protocol's switch list, ...), changed by the nested entries
// of the owner's document entry. Only the nested entries' keys and their "added" and "deleted"
// flags are read.
template <class Member, class Entry, class Key> struct MemberLinkChanges {
    using Members = std::vector<std::shared_ptr<Member>>;

    std::function<Key(const Entry&)> keyOf;
    // The stored record with the key, or none.
    std::function<std::shared_ptr<Member>(const Key&)> find;
    std::function<bool(const Member&, const Key&)> hasKey;
    // Whether an added entry joins the list also when the owner lists that record already.
    bool addsListedAgain = false;

    // Of a new owner: every entry's stored record, whatever the flags, duplicates included.
    void appendAll(Members& members, const std::optional<ModelList<Entry>>& entries) const {
        for (const auto& entry : ChangeFlags::entries(entries))
            if (auto member = find(keyOf(*entry)))
                members.push_back(member);
    }

    // Of a changed owner, whose list before the change is `stored` and whose copy's list is
    // `members`: an entry marked deleted takes the first record with its key out of the copy's
    // list when the stored list has one; otherwise an entry marked added appends its stored
    // record unless the stored list has it. Every entry sees the list from before the change.
    void applyAll(Members& members, const Members& stored,
                  const std::optional<ModelList<Entry>>& entries) const {
        for (const auto& entry : ChangeFlags::entries(entries)) {
            const Key key = keyOf(*entry);
            if (ChangeFlags::deleted(*entry)) {
                if (!lists(stored, key))
                    continue;
                auto found = std::find_if(members.begin(), members.end(), [&](const auto& member) {
                    return member && hasKey(*member, key);
                });
                if (found != members.end())
                    members.erase(found);
            } else if (ChangeFlags::added(*entry)) {
                auto member = find(key);
                if (member && (addsListedAgain || !lists(stored, key)))
                    members.push_back(member);
            }
        }
    }

private:
    bool lists(const Members& members, const Key& key) const {
        return std::any_of(members.begin(), members.end(),
                           [&](const auto& member) { return member && hasKey(*member, key); });
    }
};

} // namespace zephbpc
