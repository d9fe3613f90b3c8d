#pragma once

#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/records/DatabaseError.h"

#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

struct City;
struct Country;
class CountryRepositoryProtocol;

// Writes the countries of a delta document and their city lists; other services find country
// records through its repository.
class CountryServiceProtocol {
public:
    virtual ~CountryServiceProtocol() = default;

    virtual CountryRepositoryProtocol& countryRepository() const = 0;
    // Applies one entry of "countries". `outcome` is called with DatabaseError::Country for
    // each write of the entry that failed, and with nothing after a committed delete; it is not
    // called otherwise.
    virtual void applyCountry(const CountryModel& entry, const DatabaseCompletion& outcome) = 0;
    // Makes `cities` the stored country's city list, in one write transaction; the failure's
    // kind (Country) or nothing.
    virtual std::optional<DatabaseError>
    replaceCities(const std::shared_ptr<Country>& country,
                  const std::vector<std::shared_ptr<City>>& cities) = 0;
    // Appends the stored city to the stored country's city list when it does not list it yet,
    // in one write transaction; the failure's kind (Country) or nothing.
    virtual std::optional<DatabaseError> linkCity(const std::shared_ptr<Country>& country,
                                                  const std::shared_ptr<City>& city) = 0;
};

} // namespace zephbpc
