/*
 * Finds data centres by identifier, checks whether a given country or city lists one, and stores
 * or deletes the records. The membership lookups return the owning record, not the data centre.
 */
#include "ZephBPC/records/repositories/DataCenterRepository.h"

#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Datacenters.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<Datacenters> DataCenterRepository::findDataCenter(std::int64_t dataCenterId) {
    return findFirst<Datacenters>(os::key("dataCenterId") == dataCenterId);
}

// Both conditions must hold on one country, so an existing country that does not list the data
// centre is not matched.
std::shared_ptr<Country>
DataCenterRepository::findCountryWithDataCenter(std::int64_t dataCenterId,
                                                const std::string& country) {
    return findFirst<Country>(os::key("country").equalsIgnoringCase(country) &&
                              os::anyOf("dataCenters.dataCenterId") == dataCenterId);
}

// The list is named `data_centers` on cities but `dataCenters` on countries; the two key paths are
// not interchangeable.
std::shared_ptr<City> DataCenterRepository::findCityWithDataCenter(std::int64_t dataCenterId,
                                                                   std::int64_t cityId) {
    return findFirst<City>(os::key("cityId") == cityId &&
                           os::anyOf("data_centers.dataCenterId") == dataCenterId);
}

// Passes no update kind, unlike city and country writes; deleteDataCenter does the same.
void DataCenterRepository::insertDataCenters(
    const std::vector<std::shared_ptr<Datacenters>>& records,
    const DatabaseCompletion& completion) {
    insertRecords(records, DatabaseError::DataCenter, std::nullopt, completion);
}

bool DataCenterRepository::deleteDataCenter(const Datacenters& record) {
    return deleteRecord(record, std::nullopt);
}

} // namespace zephbpc
