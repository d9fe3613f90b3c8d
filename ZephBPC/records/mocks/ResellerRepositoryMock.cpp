/*
 * Serves the mock inventory's single reseller as a record.
 */
#include "ZephBPC/records/mocks/ResellerRepositoryMock.h"

#include "ZephBPC/records/models/Reseller.h"

namespace zephbpc {

std::shared_ptr<Reseller> ResellerRepositoryMock::findReseller() {
    auto reseller = mockData()->reseller;
    // firstRecord tests only for an empty list, not for a null element.
    if (!reseller)
        return nullptr;
    return firstRecord<Reseller>(std::vector{reseller});
}

} // namespace zephbpc
