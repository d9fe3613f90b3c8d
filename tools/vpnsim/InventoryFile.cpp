/*
 * Loads an inventory JSON file into a list of countries with their cities and data centres
 * attached. The text is read and parsed as a whole, then the countries are built and indexed by
 * their code, and the cities come after them so that each can be hung under the country it names.
 * A json::DecodeError thrown on the way leaves as a std::runtime_error with the file's path in
 * front.
 */
#include "tools/vpnsim/InventoryFile.h"

#include "platform/json/Json.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vpnsim {

namespace {

namespace json = platform::json;
using json::Json;

const Json& arrayAt(const Json& object, std::string_view key) {
    const Json& value = json::require(object, key);
    if (!value.is_array())
        throw json::DecodeError(std::string(key), "not an array");
    return value;
}

std::vector<std::shared_ptr<zephcore::ZephDatacenters>> dataCenters(const Json& location) {
    std::vector<std::shared_ptr<zephcore::ZephDatacenters>> list;
    // A location for which has() finds no data centres gets an empty list; otherwise arrayAt
    // insists on an array and throws.
    if (!json::has(location, "data_centers"))
        return list;
    for (const Json& entry : arrayAt(location, "data_centers")) {
        auto dc = std::make_shared<zephcore::ZephDatacenters>();
        dc->dataCenterId = json::getInt64(entry, "id");
        dc->name = json::optString(entry, "name");
        dc->ip = json::optString(entry, "ip");
        dc->hostname = json::optString(entry, "hostname");
        list.push_back(std::move(dc));
    }
    return list;
}

} // namespace

std::vector<std::shared_ptr<zephcore::ZephCountry>>
readInventoryCountries(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    try {
        Json document = json::parse(text.str());
        // Unwraps the reply envelope: {"body": {"countries": []}} is read as {"countries": []}. A
        // document without an object under "body" is taken as it stands.
        if (document.is_object() && document.contains("body") && document["body"].is_object())
            document = document["body"];

        std::vector<std::shared_ptr<zephcore::ZephCountry>> countries;
        std::map<std::string, std::shared_ptr<zephcore::ZephCountry>> bySlug;
        for (const Json& entry : arrayAt(document, "countries")) {
            auto country = std::make_shared<zephcore::ZephCountry>();
            country->country = json::getString(entry, "country");
            country->name = json::optString(entry, "name");
            country->dataCenters = dataCenters(entry);
            // The map and the list share one object, so cities added through the map later show up
            // in the returned list. This must come before the pointer is moved away on the next
            // line. If two entries have the same code, both stay in the list but the later one
            // receives the cities.
            bySlug[*country->country] = country;
            countries.push_back(std::move(country));
        }
        if (json::has(document, "cities"))
            for (const Json& entry : arrayAt(document, "cities")) {
                auto city = std::make_shared<zephcore::ZephCity>();
                city->cityId = json::getInt64(entry, "id");
                city->name = json::optString(entry, "name");
                city->country = json::getString(entry, "country");
                city->data_centers = dataCenters(entry);
                // A city whose country is not in the document is left out without an error.
                if (auto found = bySlug.find(*city->country); found != bySlug.end())
                    found->second->cities.push_back(std::move(city));
            }
        return countries;
    } catch (const json::DecodeError& error) {
        throw std::runtime_error(file.string() + ": " + error.what());
    }
}

} // namespace vpnsim
