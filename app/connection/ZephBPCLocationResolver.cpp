/*
 * Answers the engine's location queries, mostly by handing them to the inventory library and
 * translating its callback into the engine's response. Country and city lookups send an object
 * filled with just the search key and turn an empty result into an error that wraps the library's
 * own. The smart-connect list filters the library's countries, while the host lookup reads stored
 * preferences instead and answers before it returns.
 */
#include "app/connection/ZephBPCLocationResolver.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/core/PreservedPreferences.h"
#include "frameworks/ZephSDK/ZephVPNError.h"

namespace {

// A missing domain or message becomes an empty string and the code carries over. With no exception
// there is no error, so callers can tell whether there is a cause to pass on.
std::optional<platform::Error> libraryError(const zephbpc::ZephExceptionPtr& cause) {
    if (!cause)
        return std::nullopt;
    return platform::Error(cause->errorDomain.value_or(""), cause->errorCode,
                           cause->errorMessage.value_or(""));
}

platform::Error notFound(const zephbpc::ZephExceptionPtr& cause) {
    platform::Error error = zephsdk::makeError(zephsdk::ZephVPNError::locationNotFound);
    // The outer error stays locationNotFound whatever the library reported; the cause is attached
    // only when there is one.
    if (auto inner = libraryError(cause))
        error.underlying = std::make_shared<platform::Error>(std::move(*inner));
    return error;
}

} // namespace

ZephBPCLocationResolver::ZephBPCLocationResolver(std::shared_ptr<zephbpc::ZephBPCManager> manager)
    : manager_(std::move(manager)) {}

std::shared_ptr<zephbpc::ZephBPCManager> ZephBPCLocationResolver::manager() const {
    // The singleton is asked for on each call rather than kept, so a query uses whatever shared()
    // returns at that moment.
    return manager_ ? manager_ : zephbpc::ZephBPCManager::shared();
}

void ZephBPCLocationResolver::findCountry(const std::string& slug, CountryResponse response) {
    auto library = manager();
    // With no manager the response runs at once, inside this call, so the caller still gets an
    // answer.
    if (!library)
        return response(nullptr, notFound(nullptr));
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = slug;
    library->getCountry(
        country, [response = std::move(response)](std::shared_ptr<zephcore::ZephCountry> found,
                                                  zephbpc::ZephExceptionPtr error) {
            if (found)
                response(std::move(found), std::nullopt);
            else
                response(nullptr, notFound(error));
        });
}

void ZephBPCLocationResolver::findCity(std::int64_t cityId, CityResponse response) {
    auto library = manager();
    if (!library)
        return response(nullptr, notFound(nullptr));
    auto city = std::make_shared<zephcore::ZephCity>();
    city->cityId = cityId;
    library->getCity(city,
                     [response = std::move(response)](std::shared_ptr<zephcore::ZephCity> found,
                                                      zephbpc::ZephExceptionPtr error) {
                         // The object decides: an error that arrives together with a found city is
                         // dropped.
                         if (found)
                             response(std::move(found), std::nullopt);
                         else
                             response(nullptr, notFound(error));
                     });
}

void ZephBPCLocationResolver::smartConnectCountries(const std::vector<std::int64_t>&,
                                                    CountriesResponse response) {
    auto library = manager();
    // Unlike the two lookups, a missing library here gives an empty list without an error.
    if (!library)
        return response({}, std::nullopt);
    library->getCountries(
        [response = std::move(response)](
            std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>> countries,
            zephbpc::ZephExceptionPtr error) {
            std::vector<std::shared_ptr<zephcore::ZephCountry>> serving;
            // An absent list counts as empty, and null entries are skipped. Of three countries,
            // one inactive and one without data centres, one is left.
            for (const auto& country : countries.value_or(decltype(serving){}))
                if (country && country->active && !country->dataCenters.empty())
                    serving.push_back(country);
            // This reads serving, so it must come before the move below. An error next to a usable
            // list is not passed on.
            auto failure = serving.empty() ? libraryError(error) : std::nullopt;
            response(std::move(serving), std::move(failure));
        });
}

void ZephBPCLocationResolver::findHost(const std::string& hostName, HostResponse response) {
    const auto dedicated = PreservedPreferences().dedicatedServer();
    if (!dedicated || dedicated->host != hostName)
        return response({});
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = dedicated->code;
    country->name = dedicated->name;
    // An empty stored address is answered as no address, so the receiver need not test for an
    // empty string.
    response({std::move(country), dedicated->ip.empty() ? std::nullopt
                                                        : std::optional(dedicated->ip)});
}
