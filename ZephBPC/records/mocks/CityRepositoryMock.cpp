/*
 * Answers the city list through active() and finds a single city by id alone, so the lookup's
 * predicate lets an inactive city through.
 */
#include "ZephBPC/records/mocks/CityRepositoryMock.h"

#include "ZephBPC/records/models/City.h"

namespace zephbpc {

using zephcore::ZephCity;

void CityRepositoryMock::getCities(const CoreModelsCompletion<ZephCity>& completion) {
    completion(active(mockData()->cities), nullptr);
}

std::shared_ptr<City> CityRepositoryMock::getCityRecord(std::int64_t cityId) {
    return firstRecord<City>(
        kept(mockData()->cities, [&](const ZephCity& c) { return c.cityId == cityId; }));
}

} // namespace zephbpc
