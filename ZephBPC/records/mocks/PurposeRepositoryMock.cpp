/*
 * Finds purposes in the mock inventory by identifier, with or without a required country; inactive
 * purposes match too.
 */
#include "ZephBPC/records/mocks/PurposeRepositoryMock.h"

#include "ZephBPC/records/models/Purposes.h"

namespace zephbpc {

namespace zc = zephcore;

std::shared_ptr<Purposes> PurposeRepositoryMock::findPurpose(std::int64_t purposeId) {
    return firstRecord<Purposes>(kept(
        mockData()->purposes, [&](const zc::ZephPurposes& p) { return p.purposeId == purposeId; }));
}

std::shared_ptr<Purposes>
PurposeRepositoryMock::findPurposeWithCountry(std::int64_t purposeId, const std::string& country) {
    // Upper-cased once for all purposes: "us" finds a country held as "US", but not one held as
    // "us".
    const std::optional<std::string> slug = upper(country);
    return firstRecord<Purposes>(kept(mockData()->purposes, [&](const zc::ZephPurposes& p) {
        return p.purposeId == purposeId && holds(p.countries, &zc::ZephCountry::country, slug);
    }));
}

} // namespace zephbpc
