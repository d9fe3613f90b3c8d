/*
 * Reads resellers without a filter, either as the first stored record or as core models handed to
 * a completion.
 */
#include "ZephBPC/records/repositories/ResellerRepository.h"

#include "ZephBPC/records/models/Reseller.h"

#include "frameworks/ZephCore/ZephReseller.h"

namespace zephbpc {

std::shared_ptr<Reseller> ResellerRepository::findReseller() {
    return findFirst<Reseller>({});
}

void ResellerRepository::getResellers(
    const CoreModelsCompletion<zephcore::ZephReseller>& completion) {
    fetchCoreModels<Reseller, zephcore::ZephReseller>({}, true, completion);
}

} // namespace zephbpc
