/*
 * Builds custom attribute objects from entries and merges later entries into an owner's list. New
 * owners get one object per entry through appendAll; changed owners go through applyAll, which
 * matches each entry by its master's id. Changed matches are saved here, while new objects are
 * only put in the list and rely on the owner's save.
 */
#include "ZephBPC/services/CustomAttributeChanges.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/repositories/MasterCustomAttributeRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/ServiceWrites.h"
#include "ZephBPC/services/ValueRules.h"

#include "platform/crypto/Crypto.h"

#include <algorithm>

namespace zephbpc {

namespace {

// An object whose master was not found when it was made matches only entries without an id, not
// the id it was made for.
bool matches(const CustomAttributeObjects& object, const CustomAttributesModel& entry) {
    if (!object.masterCustomAttribute)
        return !entry.customAttributeId;
    return entry.customAttributeId && *entry.customAttributeId == object.masterCustomAttribute->id;
}

} // namespace

std::shared_ptr<CustomAttributeObjects>
CustomAttributeChanges::make(const CustomAttributesModel& entry) const {
    auto object = std::make_shared<CustomAttributeObjects>();
    object->customAttributeId = platform::crypto::randomUuid();
    object->masterCustomAttribute = masters_.findMasterCustomAttribute(entry.customAttributeId);
    if (auto value = ValueRules::text(entry.value))
        object->value = std::move(value);
    return object;
}

void CustomAttributeChanges::appendAll(
    Objects& objects, const std::optional<ModelList<CustomAttributesModel>>& entries) const {
    for (const auto& entry : ChangeFlags::entries(entries))
        objects.push_back(make(*entry));
}

void CustomAttributeChanges::applyAll(
    Objects& objects, const std::optional<ModelList<CustomAttributesModel>>& entries,
    const std::function<void()>& failed) const {
    for (const auto& entry : ChangeFlags::entries(entries))
        apply(objects, *entry, failed);
}

void CustomAttributeChanges::apply(Objects& objects, const CustomAttributesModel& entry,
                                   const std::function<void()>& failed) const {
    const bool added = ChangeFlags::added(entry);
    if (!added && !ChangeFlags::changed(entry))
        return;
    const auto match = std::find_if(objects.begin(), objects.end(),
                                    [&](const auto& object) { return matches(*object, entry); });
    if (match == objects.end()) {
        if (added)
            objects.push_back(make(entry));
        return;
    }
    auto copy = DatabaseHelper::detachedCopy(*match);
    if (auto value = ValueRules::text(entry.value))
        copy->value = std::move(value);
    // An added entry leaves the active flag alone, so a match that was inactive stays inactive.
    // Deleted decides the flag even when updated is set too.
    if (!added)
        copy->active = !ChangeFlags::deleted(entry);
    // The list takes the copy only after a successful save; on failure it keeps the previous
    // object, and the remaining entries are still applied.
    if (!ServiceWrites::save(copy)) {
        failed();
        return;
    }
    *match = copy;
}

} // namespace zephbpc
