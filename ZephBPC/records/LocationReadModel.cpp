#include "ZephBPC/records/LocationReadModel.h"

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/CoreRecordMapping.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"

#include "frameworks/ZephCore/ZephCountry.h"

#include <unordered_set>

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephCity;
using zephcore::ZephCountry;

namespace {

template <class T>
const T* valueOr(const std::unordered_map<std::string, T>& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The upper-case protocol name of a link, when it has a protocol with a name.
std::optional<std::string> protocolOf(const os::Value& name) {
    if (!std::holds_alternative<std::string>(name))
        return std::nullopt;
    return BPCHelperMethods::uppercased(std::get<std::string>(name));
}

} // namespace

os::Result<std::shared_ptr<const LocationReadModel>>
LocationReadModel::build(os::ObjectStore& store) {
    const os::Predicate active = os::key("active") == true;
    auto read =
        store.objectsTogether({{&Country::descriptor(), active}, {&City::descriptor(), active}});
    if (!read)
        return read.error();
    // Of the links, only the owner and the protocol's name.
    auto countryLinks =
        store.values(CountryProtocolDns::descriptor(), active, {"country", "protocols.protocol"});
    if (!countryLinks)
        return countryLinks.error();
    auto cityLinks =
        store.values(CityProtocolDns::descriptor(), active, {"cityId", "protocols.protocol"});
    if (!cityLinks)
        return cityLinks.error();

    auto model = std::make_shared<LocationReadModel>();
    CoreRecordMapping::Reader reader;
    for (const auto& record : read.value()[0]) {
        auto country = reader.read<ZephCountry>(*record);
        model->countries_.push_back(country);
        if (country->country)
            model->countryByCode_.try_emplace(BPCHelperMethods::uppercased(*country->country),
                                              country);
    }
    for (const auto& record : read.value()[1]) {
        auto city = reader.read<ZephCity>(*record);
        model->cities_.push_back(city);
        model->cityById_.try_emplace(city->cityId, city);
        if (city->country)
            model->citiesByCountry_[BPCHelperMethods::uppercased(*city->country)].push_back(city);
    }

    // Per protocol name: the owners whose key one of its links names ("IN"), in owner order.
    std::unordered_map<std::string, std::unordered_set<std::string>> codesByProtocol;
    for (const auto& link : countryLinks.value())
        if (auto name = protocolOf(link[1]); name && std::holds_alternative<std::string>(link[0]))
            codesByProtocol[*name].insert(std::get<std::string>(link[0]));
    for (const auto& [name, codes] : codesByProtocol) {
        Countries& list = model->countriesByProtocol_[name];
        for (const auto& country : model->countries_)
            if (country->country && codes.count(*country->country))
                list.push_back(country);
    }
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> idsByProtocol;
    for (const auto& link : cityLinks.value())
        if (auto name = protocolOf(link[1]); name && std::holds_alternative<std::int64_t>(link[0]))
            idsByProtocol[*name].insert(std::get<std::int64_t>(link[0]));
    for (const auto& [name, ids] : idsByProtocol) {
        Cities& list = model->citiesByProtocol_[name];
        for (const auto& city : model->cities_)
            if (ids.count(city->cityId))
                list.push_back(city);
    }
    return std::shared_ptr<const LocationReadModel>(std::move(model));
}

std::shared_ptr<ZephCountry> LocationReadModel::country(const std::string& code) const {
    auto found = countryByCode_.find(BPCHelperMethods::uppercased(code));
    return found == countryByCode_.end() ? nullptr : found->second;
}

LocationReadModel::Countries
LocationReadModel::countriesOfProtocol(const std::string& protocol) const {
    const Countries* found = valueOr(countriesByProtocol_, BPCHelperMethods::uppercased(protocol));
    return found ? *found : Countries();
}

std::shared_ptr<ZephCity> LocationReadModel::city(std::int64_t cityId) const {
    auto found = cityById_.find(cityId);
    return found == cityById_.end() ? nullptr : found->second;
}

LocationReadModel::Cities LocationReadModel::citiesOfCountry(const std::string& code) const {
    const Cities* found = valueOr(citiesByCountry_, BPCHelperMethods::uppercased(code));
    return found ? *found : Cities();
}

LocationReadModel::Cities LocationReadModel::citiesOfProtocol(const std::string& protocol) const {
    const Cities* found = valueOr(citiesByProtocol_, BPCHelperMethods::uppercased(protocol));
    return found ? *found : Cities();
}

} // namespace zephbpc
