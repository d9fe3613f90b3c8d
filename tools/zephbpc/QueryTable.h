#pragma once

#include "ZephBPC/api/ZephBPCManager.h"
#include "platform/json/Json.h"

#include <functional>
#include <string>
#include <vector>

// The facade's 34 queries by name, each callable with its identifiers as texts, for the
// development tool and the tests.
namespace zephbpctool {

// What one argument names.
enum class Argument { country, city, channel, group, package, protocol };

// A query's answer: the list or object as JSON (null when none), or the error.
struct QueryAnswer {
    platform::json::Json value;
    zephbpc::ZephExceptionPtr error;

    // The value, or {"errorCode", "errorMessage"} of the error.
    platform::json::Json toJson() const;
};

struct Query {
    std::string name;
    std::vector<Argument> arguments;
    // Runs the query with one text per argument (a country slug, a city or channel id, a group
    // or package id, a protocol name); the answer comes on the manager's main executor.
    std::function<void(zephbpc::ZephBPCManager&, const std::vector<std::string>&,
                       std::function<void(QueryAnswer)>)>
        run;
};

// The 34 queries, in the facade's order.
const std::vector<Query>& queries();
const Query* findQuery(const std::string& name);

// An argument's core object from its text; throws std::invalid_argument for an id that is not
// a decimal number.
std::shared_ptr<zephcore::ZephCountry> countryArgument(const std::string& slug);
std::shared_ptr<zephcore::ZephCity> cityArgument(const std::string& id);
std::shared_ptr<zephcore::ZephChannel> channelArgument(const std::string& id);
std::shared_ptr<zephcore::ZephGroups> groupArgument(const std::string& id);
std::shared_ptr<zephcore::ZephPackages> packageArgument(const std::string& id);
std::shared_ptr<zephcore::ZephProtocol> protocolArgument(const std::string& name);

} // namespace zephbpctool
