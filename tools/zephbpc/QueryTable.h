#pragma once

#include "ZephBPC/api/ZephBPCManager.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The facade's 34 queries by name, each callable with its identifiers as texts, for the
// development tool and the tests.
namespace zephbpctool {

// What one argument names.
enum class Argument { country, city, channel, group, package, protocol };

// A query's models as they came (a list or one object), turned into JSON on demand.
class AnswerModels {
public:
    virtual ~AnswerModels() = default;
    virtual platform::json::Json toJson() const = 0;
    // Writes the text of toJson() without building it.
    virtual void write(platform::json::JsonWriter& writer) const = 0;
};

// A query's answer: its models (none for a null answer), or the error.
struct QueryAnswer {
    std::shared_ptr<const AnswerModels> models;
    zephbpc::ZephExceptionPtr error;

    // The models as JSON, null when none.
    platform::json::Json value() const;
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
