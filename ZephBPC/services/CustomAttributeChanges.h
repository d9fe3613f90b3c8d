#pragma once

#include "ZephBPC/network/CustomAttributesModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

struct CustomAttributeObjects;
class MasterCustomAttributeRepositoryProtocol;

// The custom attribute objects of an entity (country, city, data centre, channel, purpose,
// package, group, protocol), built from the entity's "custom_attributes" entries. Every object
// points to the stored master attribute named by the entry's "id" and holds the value as text.
class CustomAttributeChanges {
public:
    using Objects = std::vector<std::shared_ptr<CustomAttributeObjects>>;

    explicit CustomAttributeChanges(MasterCustomAttributeRepositoryProtocol& masters)
        : masters_(masters) {}

    // A new object: a new UUID as its id, the stored master with the entry's id (none when
    // none is stored), the value as text (an empty text without one).
    std::shared_ptr<CustomAttributeObjects> make(const CustomAttributesModel& entry) const;
    // Of a new entity: one new object per entry, whatever its flags.
    void appendAll(Objects& objects,
                   const std::optional<ModelList<CustomAttributesModel>>& entries) const;

    // Of a changed entity, whose (detached) list is `objects`. The match of an entry is the
    // first object whose master has the entry's id (an object without master matches an entry
    // without id).
    //   added:             a match gets the entry's value; otherwise a new object is appended
    //   updated / deleted: a match gets the entry's value and is active, or inactive when
    //                      "deleted"; no match, nothing
    // A changed match is stored at once in a write of its own (and takes its place in the
    // list); `failed` is called for each write that fails. A value the entry lacks is kept.
    void applyAll(Objects& objects, const std::optional<ModelList<CustomAttributesModel>>& entries,
                  const std::function<void()>& failed) const;

private:
    void apply(Objects& objects, const CustomAttributesModel& entry,
               const std::function<void()>& failed) const;

    MasterCustomAttributeRepositoryProtocol& masters_;
};

} // namespace zephbpc
