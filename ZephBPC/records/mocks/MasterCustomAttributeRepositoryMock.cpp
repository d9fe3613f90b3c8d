/*
 * Finds a master custom attribute in the mock inventory by its id.
 */
#include "ZephBPC/records/mocks/MasterCustomAttributeRepositoryMock.h"

#include "ZephBPC/records/models/MasterCustomAttributes.h"

namespace zephbpc {

std::shared_ptr<MasterCustomAttributes>
MasterCustomAttributeRepositoryMock::findMasterCustomAttribute(
    const std::optional<std::string>& id) {
    // An unset id is replaced by a default-constructed string, so the comparison below is made
    // against a real value and not against "no id".
    const std::optional<std::string> key = id.value_or(std::string());
    return firstRecord<MasterCustomAttributes>(
        kept(mockData()->custom_attributes,
             [&](const zephcore::ZephMasterCustomAttributes& a) { return a.id == key; }));
}

} // namespace zephbpc
