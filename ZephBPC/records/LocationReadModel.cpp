/*
 * Builds the in-memory location lookups in two stages and then answers from them. Inside one table
 * read it collects the active countries and cities as models, plus the owner keys that the
 * protocol links name. After the read it derives the indexes from those lists, walking them in
 * order so that each index keeps the store's order. Text keys are upper-cased both when an index
 * is filled and when it is asked, and the two must stay in step or lookups miss.
 */
#include "ZephBPC/records/LocationReadModel.h"

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/CoreRecordMapping.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Protocols.h"

#include "frameworks/ZephCore/ZephCountry.h"

#include <string_view>
#include <unordered_set>

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephCity;
using zephcore::ZephCountry;

namespace {

// Returns a pointer into the map, or null for an unknown key, which lets callers tell a missing
// entry from an empty list and copy only when there is one.
template <class T>
const T* valueOr(const std::unordered_map<std::string, T>& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The position is the distance from the class's first field, so the third field gives 2. The name
// must be a field of the class, as the result of the lookup is not checked.
std::size_t fieldIndex(const os::RecordClass& cls, std::string_view name) {
    return static_cast<std::size_t>(cls.field(name) - cls.fields().data());
}

// The row ids of the active rows of the class, in the store's order.
std::vector<std::int64_t> activeRows(os::TableReader& reader, const os::RecordClass& cls) {
    // Only the ids are gathered during the scan; the caller builds the models, which read further,
    // once the scan is over.
    std::vector<std::int64_t> rows;
    reader.rows(cls, os::key("active") == true,
                [&](const os::TableReader::Row& row) { rows.push_back(row.id()); });
    return rows;
}

// Per upper-case protocol name, the owners (field `owner`) of the class's active protocol-DNS
// links of that protocol.
template <class Owner>
std::unordered_map<std::string, std::unordered_set<Owner>>
ownersByProtocol(os::TableReader& reader, const os::RecordClass& links, std::string_view owner,
                 const std::unordered_map<std::int64_t, std::string>& protocolNames) {
    // Sets make repeated links harmless: two active links from "IN" to the same protocol leave one
    // entry, so the country is listed once.
    std::unordered_map<std::string, std::unordered_set<Owner>> owners;
    const std::size_t ownerField = fieldIndex(links, owner);
    const std::size_t protocolField = fieldIndex(links, "protocols");
    reader.rows(links, os::key("active") == true, [&](const os::TableReader::Row& row) {
        const os::Value key = row.value(ownerField);
        const os::Value protocol = row.value(protocolField);
        // A link whose owner or protocol is null or of another type names no usable pair and is
        // passed over.
        if (!std::holds_alternative<Owner>(key) || !std::holds_alternative<std::int64_t>(protocol))
            return;
        // A link to a protocol row without a known name is dropped as well.
        if (auto name = protocolNames.find(std::get<std::int64_t>(protocol));
            name != protocolNames.end())
            owners[name->second].insert(std::get<Owner>(key));
    });
    return owners;
}

} // namespace

os::Result<std::shared_ptr<const LocationReadModel>>
LocationReadModel::build(os::ObjectStore& store) {
    auto model = std::make_shared<LocationReadModel>();
    // Declared outside the callback because they are filled during the read and joined with the
    // models after it.
    std::unordered_map<std::string, std::unordered_set<std::string>> codesByProtocol;
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> idsByProtocol;
    auto failed = store.readTables([&](os::TableReader& reader) {
        CoreRecordMapping::TableGraph graph(reader, {&Country::descriptor(), &City::descriptor()});
        // A row for which the graph gives no model is left out, so the list can be shorter than
        // the number of active rows.
        for (std::int64_t row : activeRows(reader, Country::descriptor()))
            if (auto country = graph.model<ZephCountry>(Country::descriptor(), row))
                model->countries_.push_back(std::move(country));
        for (std::int64_t row : activeRows(reader, City::descriptor()))
            if (auto city = graph.model<ZephCity>(City::descriptor(), row))
                model->cities_.push_back(std::move(city));

        // Of the links, only the owner and the protocol's name.
        std::unordered_map<std::int64_t, std::string> protocolNames;
        const std::size_t nameField = fieldIndex(Protocols::descriptor(), "protocol");
        // No active filter here: an active link still counts when its protocol row is inactive.
        // Names that differ only in case, such as "udp" and "UDP", fall under one key.
        reader.rows(Protocols::descriptor(), {}, [&](const os::TableReader::Row& row) {
            if (auto name = row.value(nameField); std::holds_alternative<std::string>(name))
                protocolNames.emplace(row.id(),
                                      BPCHelperMethods::uppercased(std::get<std::string>(name)));
        });
        codesByProtocol = ownersByProtocol<std::string>(reader, CountryProtocolDns::descriptor(),
                                                        "country", protocolNames);
        idsByProtocol = ownersByProtocol<std::int64_t>(reader, CityProtocolDns::descriptor(),
                                                       "cityId", protocolNames);
    });
    // Leaves before any index is built, so a partly filled model is not handed out.
    if (failed)
        return *failed;

    model->countries_.shrink_to_fit();
    model->cities_.shrink_to_fit();
    // try_emplace keeps the first entry, so of two countries with codes "us" and "US" the earlier
    // in the store's order answers for both. Countries without a code stay in the list but cannot
    // be looked up by one.
    for (const auto& country : model->countries_)
        if (country->country)
            model->countryByCode_.try_emplace(BPCHelperMethods::uppercased(*country->country),
                                              country);
    for (const auto& city : model->cities_) {
        // The first city with an id wins here too, while the lists by country below keep all
        // cities that have a country.
        model->cityById_.try_emplace(city->cityId, city);
        if (city->country)
            model->citiesByCountry_[BPCHelperMethods::uppercased(*city->country)].push_back(city);
    }
    // Per protocol name: the owners whose key one of its links names ("IN"), in owner order.
    for (const auto& [name, codes] : codesByProtocol) {
        Countries& list = model->countriesByProtocol_[name];
        // Walking the countries and not the set of codes is what gives the store's order, since
        // the set has none. The codes are compared as stored, without upper-casing.
        for (const auto& country : model->countries_)
            if (country->country && codes.count(*country->country))
                list.push_back(country);
    }
    for (const auto& [name, ids] : idsByProtocol) {
        Cities& list = model->citiesByProtocol_[name];
        for (const auto& city : model->cities_)
            if (ids.count(city->cityId))
                list.push_back(city);
    }
    // From here on the model is const, which lets readers share it without a lock.
    return std::shared_ptr<const LocationReadModel>(std::move(model));
}

std::shared_ptr<ZephCountry> LocationReadModel::country(const std::string& code) const {
    auto found = countryByCode_.find(BPCHelperMethods::uppercased(code));
    return found == countryByCode_.end() ? nullptr : found->second;
}

LocationReadModel::Countries
LocationReadModel::countriesOfProtocol(const std::string& protocol) const {
    // An unknown protocol gives an empty list, the same answer as a protocol whose links match no
    // active country.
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
