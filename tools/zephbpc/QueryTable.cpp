/*
 * Maps query names to calls on zephbpc::ZephBPCManager and turns their differently typed replies
 * into one kind of QueryAnswer. A caller finds an entry by name, then runs its function with the
 * manager, the argument strings and a callback. The entry builds model objects from the strings
 * and wraps the callback with listAnswer or objectAnswer, whichever fits the reply. The models
 * then stay behind the AnswerModels interface until they are turned into JSON. Entries index the
 * strings directly, so the caller must supply as many as the entry lists, in the same order.
 */
#include "tools/zephbpc/QueryTable.h"

#include <charconv>
#include <stdexcept>

namespace zephbpctool {

namespace {

using platform::json::Json;
using namespace zephcore;
using Done = std::function<void(QueryAnswer)>;

// A list of models; a null element stays null.
template <class M> class ListModels : public AnswerModels {
public:
    explicit ListModels(std::vector<std::shared_ptr<M>> list) : list_(std::move(list)) {}
    Json toJson() const override {
        Json value = Json::array();
        for (const auto& model : list_)
            value.push_back(model ? model->toJson() : Json(nullptr));
        return value;
    }
    // Sends the models straight to the writer without building a Json tree first. It has to yield
    // the same array as toJson(), nulls included, so a change to one belongs in the other too.
    void write(platform::json::JsonWriter& writer) const override {
        writer.beginArray();
        for (const auto& model : list_) {
            if (model)
                model->writeJson(writer);
            else
                writer.null();
        }
        writer.endArray();
    }

private:
    std::vector<std::shared_ptr<M>> list_;
};

// Holds a single model, which must not be null because both methods dereference it. objectAnswer
// keeps to this by creating the wrapper only when there is a model.
template <class M> class ObjectModel : public AnswerModels {
public:
    explicit ObjectModel(std::shared_ptr<M> model) : model_(std::move(model)) {}
    Json toJson() const override { return model_->toJson(); }
    void write(platform::json::JsonWriter& writer) const override { model_->writeJson(writer); }

private:
    std::shared_ptr<M> model_;
};

// Adapts the common callback to a reply that carries a list. An empty list and a missing one stay
// distinct: the first becomes a ListModels that prints as [], the second leaves models null and
// prints as null. The error is passed on beside the models, whichever of them is set.
template <class M> zephbpc::ListResponse<M> listAnswer(Done done) {
    return [done = std::move(done)](std::optional<std::vector<std::shared_ptr<M>>> list,
                                    zephbpc::ZephExceptionPtr error) {
        std::shared_ptr<const AnswerModels> models;
        if (list)
            models = std::make_shared<ListModels<M>>(std::move(*list));
        done({std::move(models), std::move(error)});
    };
}

// The counterpart for replies that carry one object: a null model leaves models null, so the
// answer's value is JSON null.
template <class M> zephbpc::ObjectResponse<M> objectAnswer(Done done) {
    return [done = std::move(done)](std::shared_ptr<M> model, zephbpc::ZephExceptionPtr error) {
        std::shared_ptr<const AnswerModels> models;
        if (model)
            models = std::make_shared<ObjectModel<M>>(std::move(model));
        done({std::move(models), std::move(error)});
    };
}

// Converts a whole string to a number. std::from_chars skips no leading space and accepts no plus
// sign, and it reports empty text and overflow as errors.
std::int64_t decimal(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "42" gives 42, while "42x" stops at the x and throws
    // although from_chars itself succeeded.
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not a decimal id: " + text);
    return value;
}

using A = Argument;
using M = zephbpc::ZephBPCManager;
using Args = std::vector<std::string>;

} // namespace

// Ignores the error; null here can mean a failed query as well as one that found nothing.
Json QueryAnswer::value() const { return models ? models->toJson() : Json(nullptr); }

// An error takes precedence over any models. The result is then an object with the code and the
// message, such as {"errorCode": 5, "errorMessage": null} when the error has no message.
Json QueryAnswer::toJson() const {
    if (!error)
        return value();
    Json object = {{"errorCode", error->errorCode}};
    object["errorMessage"] = error->errorMessage ? Json(*error->errorMessage) : Json(nullptr);
    return object;
}

// Makes a country that only identifies itself: the code is filled in and the other fields stay as
// the constructor leaves them. The other argument builders work the same way.
std::shared_ptr<ZephCountry> countryArgument(const std::string& slug) {
    auto country = std::make_shared<ZephCountry>();
    country->country = slug;
    return country;
}

// Throws std::invalid_argument when the id is not a decimal number.
std::shared_ptr<ZephCity> cityArgument(const std::string& id) {
    auto city = std::make_shared<ZephCity>();
    city->cityId = decimal(id);
    return city;
}

// Channel ids are numeric like city ids and go through the same strict conversion.
std::shared_ptr<ZephChannel> channelArgument(const std::string& id) {
    auto channel = std::make_shared<ZephChannel>();
    channel->channelId = decimal(id);
    return channel;
}

// Group ids are kept as text, so unlike a city's or a channel's id nothing is checked here.
std::shared_ptr<ZephGroups> groupArgument(const std::string& id) {
    auto group = std::make_shared<ZephGroups>();
    group->groupId = id;
    return group;
}

// The id is text here too and is passed on unchecked.
std::shared_ptr<ZephPackages> packageArgument(const std::string& id) {
    auto package = std::make_shared<ZephPackages>();
    package->packageId = id;
    return package;
}

// The protocol is identified by its name, taken exactly as given.
std::shared_ptr<ZephProtocol> protocolArgument(const std::string& name) {
    auto protocol = std::make_shared<ZephProtocol>();
    protocol->protocol = name;
    return protocol;
}

// The table is built on the first call and lives until the program ends, so pointers and
// references to its entries stay valid. Within the entries M is the manager, not the model type it
// stands for in the templates above. The type given to listAnswer or objectAnswer must match the
// manager method's reply. To add a query, list its argument kinds in the order in which the
// function reads them from a.
const std::vector<Query>& queries() {
    static const std::vector<Query> table = {
        {"getCountries",
         {},
         [](M& m, const Args&, Done d) { m.getCountries(listAnswer<ZephCountry>(d)); }},
        {"getPhysicalCountries",
         {},
         [](M& m, const Args&, Done d) { m.getPhysicalCountries(listAnswer<ZephCountry>(d)); }},
        {"getVirtualCountries",
         {},
         [](M& m, const Args&, Done d) { m.getVirtualCountries(listAnswer<ZephCountry>(d)); }},
        {"getCountriesByProtocol",
         {A::protocol},
         [](M& m, const Args& a, Done d) {
             m.getCountriesByProtocol(protocolArgument(a[0]), listAnswer<ZephCountry>(d));
         }},
        {"getCountry",
         {A::country},
         [](M& m, const Args& a, Done d) {
             // A query for one item uses objectAnswer, so its answer is a single object or null,
             // not a list of one.
             m.getCountry(countryArgument(a[0]), objectAnswer<ZephCountry>(d));
         }},
        {"getCountriesByGroup",
         {A::group},
         [](M& m, const Args& a, Done d) {
             m.getCountriesByGroup(groupArgument(a[0]), listAnswer<ZephCountry>(d));
         }},
        {"getCountriesByPackage",
         {A::package},
         [](M& m, const Args& a, Done d) {
             m.getCountriesByPackage(packageArgument(a[0]), listAnswer<ZephCountry>(d));
         }},
        {"getCountriesByPackageAndProtocol",
         {A::package, A::protocol},
         [](M& m, const Args& a, Done d) {
             // a[0] is the package and a[1] the protocol, following the kinds listed above. Both
             // are plain strings, so swapping the indices would still compile and merely ask for
             // the wrong thing.
             m.getCountriesByPackageAndProtocol(packageArgument(a[0]), protocolArgument(a[1]),
                                                listAnswer<ZephCountry>(d));
         }},
        {"getCountriesByPackageAndGroup",
         {A::package, A::group},
         [](M& m, const Args& a, Done d) {
             m.getCountriesByPackageAndGroup(packageArgument(a[0]), groupArgument(a[1]),
                                             listAnswer<ZephCountry>(d));
         }},
        {"getCities", {}, [](M& m, const Args&, Done d) { m.getCities(listAnswer<ZephCity>(d)); }},
        {"getCity",
         {A::city},
         [](M& m, const Args& a, Done d) {
             // A malformed id throws while the argument is being built, before the manager is
             // called. The exception goes to whoever ran the query, and the callback is not
             // invoked.
             m.getCity(cityArgument(a[0]), objectAnswer<ZephCity>(d));
         }},
        {"getCitiesByProtocol",
         {A::protocol},
         [](M& m, const Args& a, Done d) {
             m.getCitiesByProtocol(protocolArgument(a[0]), listAnswer<ZephCity>(d));
         }},
        {"getCitiesByCountry",
         {A::country},
         [](M& m, const Args& a, Done d) {
             m.getCitiesByCountry(countryArgument(a[0]), listAnswer<ZephCity>(d));
         }},
        {"getCitiesByGroup",
         {A::group},
         [](M& m, const Args& a, Done d) {
             m.getCitiesByGroup(groupArgument(a[0]), listAnswer<ZephCity>(d));
         }},
        {"getCitiesByPackage",
         {A::package},
         [](M& m, const Args& a, Done d) {
             m.getCitiesByPackage(packageArgument(a[0]), listAnswer<ZephCity>(d));
         }},
        {"getCitiesByPackageAndProtocol",
         {A::protocol, A::package},
         [](M& m, const Args& a, Done d) {
             // Here the protocol comes first and the package second, the reverse of the query's
             // name and of the matching country query. The listed kinds and the indices have to
             // agree on this order.
             m.getCitiesByPackageAndProtocol(protocolArgument(a[0]), packageArgument(a[1]),
                                             listAnswer<ZephCity>(d));
         }},
        {"getCitiesByPackageAndGroup",
         {A::group, A::package},
         [](M& m, const Args& a, Done d) {
             // The group comes before the package here, again the reverse of the name.
             m.getCitiesByPackageAndGroup(groupArgument(a[0]), packageArgument(a[1]),
                                          listAnswer<ZephCity>(d));
         }},
        {"getChannels",
         {},
         [](M& m, const Args&, Done d) { m.getChannels(listAnswer<ZephChannel>(d)); }},
        {"getChannel",
         {A::channel},
         [](M& m, const Args& a, Done d) {
             // As with getCity, an id that is not decimal throws before the manager is asked.
             m.getChannel(channelArgument(a[0]), objectAnswer<ZephChannel>(d));
         }},
        {"getChannelsByProtocol",
         {A::protocol},
         [](M& m, const Args& a, Done d) {
             m.getChannelsByProtocol(protocolArgument(a[0]), listAnswer<ZephChannel>(d));
         }},
        {"getChannelsByPackage",
         {A::package},
         [](M& m, const Args& a, Done d) {
             m.getChannelsByPackage(packageArgument(a[0]), listAnswer<ZephChannel>(d));
         }},
        {"getChannelsByPackageAndGroup",
         {A::package, A::group},
         [](M& m, const Args& a, Done d) {
             m.getChannelsByPackageAndGroup(packageArgument(a[0]), groupArgument(a[1]),
                                            listAnswer<ZephChannel>(d));
         }},
        {"getChannelsByGroup",
         {A::group},
         [](M& m, const Args& a, Done d) {
             m.getChannelsByGroup(groupArgument(a[0]), listAnswer<ZephChannel>(d));
         }},
        {"getChannelsByPackageAndProtocols",
         {A::package, A::protocol},
         [](M& m, const Args& a, Done d) {
             // Takes a single protocol in spite of the plural in the name.
             m.getChannelsByPackageAndProtocols(packageArgument(a[0]), protocolArgument(a[1]),
                                                listAnswer<ZephChannel>(d));
         }},
        {"getGroups",
         {},
         [](M& m, const Args&, Done d) { m.getGroups(listAnswer<ZephGroups>(d)); }},
        {"getGroup",
         {A::group},
         [](M& m, const Args& a, Done d) {
             m.getGroup(groupArgument(a[0]), objectAnswer<ZephGroups>(d));
         }},
        {"getPackages",
         {},
         [](M& m, const Args&, Done d) { m.getPackages(listAnswer<ZephPackages>(d)); }},
        {"getPackage",
         {A::package},
         [](M& m, const Args& a, Done d) {
             m.getPackage(packageArgument(a[0]), objectAnswer<ZephPackages>(d));
         }},
        {"getPackageByGroup",
         {A::group},
         [](M& m, const Args& a, Done d) {
             // Answers with a list although the name speaks of one package, hence listAnswer.
             m.getPackageByGroup(groupArgument(a[0]), listAnswer<ZephPackages>(d));
         }},
        {"getProtocols",
         {},
         [](M& m, const Args&, Done d) { m.getProtocols(listAnswer<ZephProtocol>(d)); }},
        {"getProtocol",
         {A::protocol},
         [](M& m, const Args& a, Done d) {
             m.getProtocol(protocolArgument(a[0]), objectAnswer<ZephProtocol>(d));
         }},
        {"getProtocolsByPackage",
         {A::package},
         [](M& m, const Args& a, Done d) {
             m.getProtocolsByPackage(packageArgument(a[0]), listAnswer<ZephProtocol>(d));
         }},
        {"getProtocolsByGroup",
         {A::group},
         [](M& m, const Args& a, Done d) {
             m.getProtocolsByGroup(groupArgument(a[0]), listAnswer<ZephProtocol>(d));
         }},
        {"getProtocolsByPackageAndGroup",
         {A::package, A::group},
         [](M& m, const Args& a, Done d) {
             m.getProtocolsByPackageAndGroup(packageArgument(a[0]), groupArgument(a[1]),
                                             listAnswer<ZephProtocol>(d));
         }},
    };
    return table;
}

// Searches the table in order for an exact, case-sensitive match and returns null for an unknown
// name. The pointer refers to the static table, so the caller must not delete it and may keep it.
const Query* findQuery(const std::string& name) {
    for (const Query& query : queries())
        if (query.name == name)
            return &query;
    return nullptr;
}

} // namespace zephbpctool
