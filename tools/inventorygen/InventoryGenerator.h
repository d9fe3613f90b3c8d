#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Sample inventory documents in the inventory server's wire format, for tests, benchmarks and the
// demo. The same options always give the same document.
namespace inventorygen {

enum class Size { S, M, L };

// "S", "M" or "L" (either case).
std::optional<Size> parseSize(std::string_view text);

struct Counts {
    int countries = 0;
    int cities = 0;
    int dataCenters = 0;
};

// S: 60 countries, 150 cities, 600 data centres; M: three times S; L: 250 countries with 8 cities
// of 4 data centres each.
Counts countsFor(Size size);

struct Options {
    Size size = Size::S;
    std::uint64_t seed = 1;
    std::int64_t timestamp = 1700000000; // "extras"."time_stamp"
    std::int64_t resellerId = 7;
    std::string resellerUid = "velmora-dev";
};

// The inventory document (the body of the envelope): reseller, default account, data centres,
// countries (each with its data centres and protocols), cities, protocols, OpenVPN
// configurations, smart-connect entries, channels, purposes, packages, groups, DNS entries,
// master custom attributes and the time stamp block.
platform::json::Json generateInventory(const Options& options);

// A delta against the document of `base`: countries marked "updated" (with new names and ranks),
// cities marked "deleted", new data centres marked "added" (listed at the root and in their
// city, which is marked "updated"), and the new time stamp. Counts are capped by what exists.
struct DeltaOptions {
    std::uint64_t seed = 2;
    std::int64_t timestamp = 1700003600;
    int updatedCountries = 3;
    int deletedCities = 2;
    int addedDataCenters = 5;
    bool override = false; // "extras"."override"
};
platform::json::Json generateDelta(const Options& base, const DeltaOptions& delta);

// The reply envelope around a document: {"header": {"response_code", "message"}, "body"}.
platform::json::Json envelope(platform::json::Json body, std::int64_t responseCode = 1,
                              std::string message = "Success");

// The API-URL document naming two API base addresses (each ending in "/"), the token and
// inventory paths and the refresh interval.
platform::json::Json apiUrlsDocument(const std::string& baseUrl,
                                     const std::string& secondaryBaseUrl,
                                     double updateIntervalSeconds = 3600.0);

} // namespace inventorygen
