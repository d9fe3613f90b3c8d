// A host of libZephBPC.so that knows only the library's public headers: it decodes an envelope
// of a body of its own with the library's header, maps records of its own through
// ListTransform, fetches through the library's request object, asks the facade's queries and
// the slug extension, hears the change delegate, clears the database through DatabaseHelper once
// the library has stopped, and tells the library's errors apart by their types.

#include "ZephBPC/api/CountrySlugExtensions.h"
#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/BPCBaseNetwork.h"
#include "ZephBPC/network/WireModelCoding.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/ListTransform.h"
#include "ZephBPC/records/RepositoryModel.h"
#include "ZephBPC/records/ZephException.h"

#include "frameworks/ZephCore/FakeTokenValidator.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/json/Json.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <typeindex>

namespace {

using namespace std::chrono_literals;
using platform::json::Json;
using platform::json::parse;
using zephbpc::BaseException;
using zephbpc::ZephBPCManager;
using zephbpc::ZephException;

// A reply body of the host's own, coded by the library's rules.
class Greeting : public zephbpc::WireCodable<Greeting> {
public:
    std::optional<std::string> text;
    std::optional<std::int64_t> count;

    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("text", self.text);
        visit("count", self.count);
    }
};
using GreetingEnvelope = zephbpc::BPCApiEnvelope<Greeting>;

// A stored record class of the host's own, on the library's record base.
struct Note : zephbpc::RepositoryModel<Note> {
    std::string text;
    std::int64_t rank = 0;

    static const platform::objectstore::RecordClass& descriptor() {
        static const platform::objectstore::RecordClass cls =
            describe("Note").field("text", &Note::text).field("rank", &Note::rank).build();
        return cls;
    }
};

TEST(PublicHost, DecodesAnEnvelopeOfItsOwnBodyWithTheLibrarysHeader) {
    const auto envelope = GreetingEnvelope::fromJson(
        parse(R"({"header": {"response_code": 1, "message": "OK"}, "other": [1],
                  "body": {"text": "hello", "count": 2}})"));
    ASSERT_TRUE(envelope->header && envelope->body);
    EXPECT_EQ(envelope->header->response_code, 1);
    EXPECT_EQ(envelope->header->message, "OK");
    EXPECT_EQ(envelope->body->text, "hello");
    EXPECT_EQ(envelope->toJson(), parse(R"({"header": {"response_code": 1, "message": "OK"},
                                            "body": {"text": "hello", "count": 2}})"));
    EXPECT_EQ(zephbpc::HeaderModel::fromJson(parse(R"({"message": null})"))->toJson(),
              Json::object());

    // A failure in the library's header coding or in the host's body coding reaches the host as
    // the JSON reader's error, with the path of the member that failed.
    const std::map<std::string, std::string> failures = {
        {R"({"header": {"response_code": "1"}})", "header.response_code"},
        {R"({"header": {"response_code": 1.5}})", "header.response_code"},
        {R"({"header": [], "body": {}})", "header"},
        {R"({"body": {"count": true}})", "body.count"},
        {R"(["header"])", ""},
    };
    for (const auto& [text, path] : failures) {
        try {
            GreetingEnvelope::fromJson(parse(text));
            ADD_FAILURE() << text << " decoded";
        } catch (const platform::json::DecodeError& e) {
            EXPECT_EQ(e.path(), path) << text;
        }
    }
}

TEST(PublicHost, MapsRecordsOfItsOwnThroughListTransform) {
    const zephbpc::ListTransform<Note> transform;
    const auto notes = transform.transformFromJSON(
        parse(R"([{"text": "a", "rank": 1}, {"text": "b", "modelID": "x"}, {"text": "c"}])"));
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 3u);
    EXPECT_EQ((*notes)[0]->rank, 1);
    EXPECT_EQ((*notes)[1]->text, "b");
    EXPECT_EQ((*notes)[1]->modelID, "") << "a record class never maps modelID";
    EXPECT_EQ(transform.transformToJSON(notes),
              parse(R"([{"text": "a", "rank": 1}, {"text": "b", "rank": 0},
                        {"text": "c", "rank": 0}])"));
    EXPECT_EQ((*notes)[0]->toDictionary(), parse(R"({"modelID": "", "text": "a", "rank": 1})"));

    EXPECT_FALSE(transform.transformFromJSON(std::nullopt));
    EXPECT_FALSE(transform.transformFromJSON(parse(R"({"text": "not a list"})")));
    EXPECT_FALSE(transform.transformToJSON(std::nullopt));
    EXPECT_EQ(transform.transformToJSON(std::vector<std::shared_ptr<Note>>{}), Json::array());
}

// A loopback HTTP server that answers a GET of each of its paths with that path's body, and
// any other with 404.
class ReplyServer {
public:
    explicit ReplyServer(std::map<std::string, std::string> replies) {
        server_.Get(".*", [replies = std::move(replies)](const httplib::Request& request,
                                                         httplib::Response& response) {
            const auto found = replies.find(request.path);
            if (found == replies.end())
                response.status = 404;
            else
                response.set_content(found->second, "application/json");
        });
        server_.set_keep_alive_max_count(1); // no connection outlives its reply, so stop() is quick
        // Bound and listening: a request made before the loop runs waits in the backlog.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ReplyServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

template <class T> struct Fetched {
    std::shared_ptr<T> result;
    std::shared_ptr<BaseException> error;
};

// One GET of a complete URL through the library's request object.
template <class T> Fetched<T> fetch(const std::string& url) {
    auto network = std::make_shared<zephbpc::BPCBaseNetwork>();
    network->setIsAmazonS3call(true); // a complete URL: one attempt, nothing recorded
    std::promise<Fetched<T>> answered;
    network->httpRequset<T>("GET", url, std::nullopt, std::nullopt,
                            [&](std::shared_ptr<T> result, std::shared_ptr<BaseException> error) {
                                answered.set_value({std::move(result), std::move(error)});
                            });
    auto future = answered.get_future();
    if (future.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << url << " did not answer";
        return {};
    }
    return future.get();
}

TEST(PublicHost, FetchesAnEnvelopeThroughTheLibrarysRequestObject) {
    const ReplyServer server({
        {"/greeting", R"({"header": {"response_code": 1}, "body": {"text": "hi"}})"},
        {"/broken", R"({"header": {"response_code": "one"}})"},
    });

    const auto greeting = fetch<GreetingEnvelope>(server.url("/greeting"));
    ASSERT_FALSE(greeting.error);
    ASSERT_TRUE(greeting.result && greeting.result->body);
    EXPECT_EQ(greeting.result->header->response_code, 1);
    EXPECT_EQ(greeting.result->body->text, "hi");

    // The library's errors: a reply that does not decode, and a refused status.
    const auto broken = fetch<GreetingEnvelope>(server.url("/broken"));
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(broken.error->errorCode, 1001);
    EXPECT_EQ(broken.error->errorMessage, "Json parsing error");
    EXPECT_EQ(broken.error->errorDomain, "ZephException");
    EXPECT_TRUE(broken.error->innerError()) << "the decoding error inside";
    EXPECT_EQ(typeid(*broken.error), typeid(BaseException));
    EXPECT_FALSE(dynamic_cast<const ZephException*>(broken.error.get()));

    const auto missing = fetch<GreetingEnvelope>(server.url("/missing"));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->errorCode, 1006);
    EXPECT_EQ(missing.error->errorDomain, "ApiException");
}

// Hears what the library reports as changed.
class RecordingDelegate final : public zephbpc::UpdateInventoryDelegate {
public:
    void inventoryDidUpdateWithTypes(const std::vector<std::type_index>& types) override {
        heard.insert(types.begin(), types.end());
    }
    std::set<std::type_index> heard;
};

std::shared_ptr<zephcore::ZephCountry> country(const std::string& slug) {
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = slug;
    return country;
}

std::set<std::string> slugs(const std::vector<std::shared_ptr<zephcore::ZephCountry>>& countries) {
    std::set<std::string> slugs;
    for (const auto& country : countries)
        slugs.insert(country->country.value_or(""));
    return slugs;
}

class PublicHostFacade : public testing::Test {
protected:
    PublicHostFacade() {
        validator->answerWithRefusal(); // no download: the host stores its own inventory
        zephcore::TokenValidator::install(validator);
    }
    ~PublicHostFacade() override {
        ZephBPCManager::shutdown();
        zephcore::TokenValidator::install(nullptr);
    }

    // The singleton, started as a host starts it, with its first (refused) run done.
    std::shared_ptr<ZephBPCManager> start() {
        const std::string closedUrl =
            "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->secretKey = "public-host-secret";
        configuration->baseUrl = closedUrl + "/api/";
        ZephBPCManager::Environment environment;
        environment.mainExecutor = main;
        environment.dataDirectory = data.path();
        environment.objectStorageBaseUrl = closedUrl + "/bpc";
        environment.runObserver = [this](const ZephBPCManager::RunEvent& event) {
            runs += event.kind == ZephBPCManager::RunEvent::Kind::runFinished;
        };
        auto manager = ZephBPCManager::sharedInstanceWith(configuration, environment);
        EXPECT_TRUE(main->runUntil([&] { return runs > 0; }, 60s));
        return manager;
    }

    template <class T> std::pair<T, zephbpc::ZephExceptionPtr> await(auto ask) {
        std::optional<std::pair<T, zephbpc::ZephExceptionPtr>> answer;
        ask([&](T value, zephbpc::ZephExceptionPtr error) {
            answer.emplace(std::move(value), std::move(error));
        });
        EXPECT_TRUE(main->runUntil([&] { return answer.has_value(); }, 30s));
        return answer ? std::move(*answer) : std::pair<T, zephbpc::ZephExceptionPtr>{};
    }

    const std::string document = R"({
        "countries": [{"country": "DE", "name": "Germany"}, {"country": "FR", "name": "France"}],
        "cities": [{"id": 200, "name": "Berlin", "country": "DE"}],
        "protocols": [{"protocol": "UDP"}]})";
    testsupport::TempDir data{"zephbpc-public-host"};
    std::shared_ptr<platform::ManualExecutor> main = std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<zephcore::FakeTokenValidator> validator =
        std::make_shared<zephcore::FakeTokenValidator>();
    int runs = 0;
};

TEST_F(PublicHostFacade, AsksTheQueriesAndTheSlugExtensionAndHearsWhatChanged) {
    auto manager = start();
    ASSERT_TRUE(manager);
    EXPECT_EQ(ZephBPCManager::sharedInstance(), manager);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setUpdateInventoryDelegate(delegate);
    EXPECT_EQ(manager->updateInventoryDelegate(), delegate);

    ASSERT_TRUE(manager->storeInventoryDocument(document, false).stored());
    ASSERT_TRUE(main->runUntil([&] { return !delegate->heard.empty(); }, 30s));
    EXPECT_TRUE(delegate->heard.count(typeid(zephcore::ZephCountry)));
    EXPECT_TRUE(delegate->heard.count(typeid(zephcore::ZephCity)));

    using Country = std::shared_ptr<zephcore::ZephCountry>;
    using Cities = std::optional<std::vector<std::shared_ptr<zephcore::ZephCity>>>;
    using Countries = std::optional<std::vector<Country>>;
    const auto [germany, notFound] =
        await<Country>([&](auto done) { manager->getCountry(country("de"), done); });
    ASSERT_TRUE(germany) << (notFound ? notFound->errorCode : 0);
    EXPECT_EQ(germany->name, "Germany");
    const auto [cities, citiesError] =
        await<Cities>([&](auto done) { manager->getCitiesByCountry(germany, done); });
    ASSERT_TRUE(cities);
    ASSERT_EQ(cities->size(), 1u);
    EXPECT_EQ((*cities)[0]->name, "Berlin");
    const auto [countries, countriesError] =
        await<Countries>([&](auto done) { manager->getCountries(done); });
    ASSERT_TRUE(countries);
    EXPECT_EQ(slugs(*countries), (std::set<std::string>{"DE", "FR"}));
    const auto [found, foundError] = await<Countries>([&](auto done) {
        zephbpc::getOptimizedCountriesByCountrySlug({country("FR"), country("XX"), germany}, done);
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(slugs(*found), (std::set<std::string>{"DE", "FR"}));
}

// The library's errors keep their types in the host: a refused query's ZephException is one
// to a cast from its base, to typeid and to a catch by either type.
TEST_F(PublicHostFacade, TellsTheLibrarysErrorsApartByType) {
    auto manager = start();
    ASSERT_TRUE(manager);
    const auto [none, refused] = await<std::shared_ptr<zephcore::ZephCountry>>(
        [&](auto done) { manager->getCountry(country(""), done); });
    EXPECT_FALSE(none);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCode, 7208);
    EXPECT_EQ(refused->errorMessage, "Object is Not Validated");

    const std::shared_ptr<BaseException> base = refused;
    EXPECT_EQ(typeid(*base), typeid(ZephException));
    EXPECT_EQ(dynamic_cast<const ZephException*>(base.get()), refused.get());
    try {
        std::rethrow_exception(std::make_exception_ptr(*refused));
    } catch (const ZephException& caught) {
        EXPECT_EQ(caught.errorCode, 7208);
    }
    try {
        std::rethrow_exception(std::make_exception_ptr(*refused));
    } catch (const BaseException& caught) {
        EXPECT_EQ(typeid(caught), typeid(ZephException));
    }

    // The selectors of both classes, made on this side.
    const BaseException ownMessage(5002, "from the server", "ZephException", refused);
    EXPECT_EQ(ownMessage.errorMessage, "from the server");
    EXPECT_EQ(ownMessage.innerBaseException(), refused);
    const ZephException fromTable(5002, "ZephException");
    EXPECT_EQ(fromTable.errorMessage, "Reseller authentication failed");
}

// Once the library has stopped (shut down, or its offline manager gone), DatabaseHelper serves
// the host on its own thread in the library's folder, and the request object answers again.
TEST_F(PublicHostFacade, GetsTheDatabaseAndTheNetworkBackWhenTheLibraryStops) {
    using Cities = std::optional<std::vector<std::shared_ptr<zephcore::ZephCity>>>;
    const auto cities = [&] {
        auto offline = ZephBPCManager::openOffline({main, data.path()});
        return await<Cities>([&](auto done) { offline->getCities(done); }).first;
    };
    ASSERT_TRUE(start()->storeInventoryDocument(document, false).stored());
    ZephBPCManager::shutdown(); // the library's queue and connection go; the file stays

    EXPECT_EQ(zephbpc::DatabaseHelper::getDocumentsDirectory(), data.path());
    EXPECT_TRUE(zephbpc::DatabaseHelper::databaseInstance());
    const auto stored = cities();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0]->name, "Berlin");

    EXPECT_FALSE(zephbpc::DatabaseHelper::deleteAll());
    const auto cleared = cities();
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->empty());

    const ReplyServer server(
        std::map<std::string, std::string>{{"/greeting", R"({"body": {"text": "hi"}})"}});
    const auto greeting = fetch<GreetingEnvelope>(server.url("/greeting"));
    ASSERT_TRUE(greeting.result && greeting.result->body);
    EXPECT_EQ(greeting.result->body->text, "hi");
}

} // namespace
