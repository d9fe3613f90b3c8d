/*
 * Looks up data centres by id, and countries or cities by their own key together with a data
 * centre they must list. Both conditions apply to the same record: a country with the right code
 * that does not list the data centre is not returned.
 */
#include "ZephBPC/records/mocks/DataCenterRepositoryMock.h"

#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Datacenters.h"

namespace zephbpc {

using zephcore::ZephCity;
using zephcore::ZephCountry;
using zephcore::ZephDatacenters;

std::shared_ptr<Datacenters> DataCenterRepositoryMock::findDataCenter(std::int64_t dataCenterId) {
    return firstRecord<Datacenters>(kept(mockData()->data_centers, [&](const ZephDatacenters& d) {
        return d.dataCenterId == dataCenterId;
    }));
}

std::shared_ptr<Country>
DataCenterRepositoryMock::findCountryWithDataCenter(std::int64_t dataCenterId,
                                                    const std::string& country) {
    return firstRecord<Country>(kept(mockData()->countries, [&](const ZephCountry& c) {
        // The code is tested first, with "us" compared as "US", so holds() searches the data
        // centres only of a country whose code matched.
        return c.country == upper(country) &&
               holds(c.dataCenters, &ZephDatacenters::dataCenterId, dataCenterId);
    }));
}

std::shared_ptr<City> DataCenterRepositoryMock::findCityWithDataCenter(std::int64_t dataCenterId,
                                                                       std::int64_t cityId) {
    return firstRecord<City>(kept(mockData()->cities, [&](const ZephCity& c) {
        // As with countries, a city must match by id before its data centres are searched.
        return c.cityId == cityId &&
               holds(c.data_centers, &ZephDatacenters::dataCenterId, dataCenterId);
    }));
}

} // namespace zephbpc
