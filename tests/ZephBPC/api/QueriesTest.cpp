/*
 * Checks what each query of the manager answers, with the sample inventory stored and with nothing
 * stored. One table gives the arguments and the expected shape of the answer in both states, and a
 * shared loop runs the queries and compares shapes. Separate tests cover what the shape alone
 * can't show: refused identifiers, the delayed second try on an empty database, the cached country
 * list and a service that cannot be built. A second fixture starts the shared manager and tests
 * the lookup of countries by slug, including its order by latency and its answer when no manager
 * is running.
 */
#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/api/CountrySlugExtensions.h"
#include "ZephBPC/services/CountryService.h"

#include <future>

using namespace facadetest;
using platform::json::Json;

namespace {

// What a query answers: a list with entries, an object, an empty list, nothing, or an error.
enum class Shape { entries, object, emptyList, none, error7301 };

// One row of the table. The two shapes are separate members of the same type, so expectEveryQuery
// can be told which one to compare by a pointer to member.
struct Case {
    const char* name;
    std::vector<std::string> arguments; // identifiers of the sample inventory
    Shape filled;                       // on the sample inventory
    Shape empty;                        // on an empty database
};

// Every query, with identifiers that the sample inventory holds.
const std::vector<Case>& cases() {
    // Rows stand in the order of zephbpctool::queries(), because TableCoversEveryQuery compares
    // names index by index. Argument order belongs to each query: getCountriesByPackageAndProtocol
    // takes the package first, getCitiesByPackageAndProtocol the protocol first.
    static const std::vector<Case> table = {
        {"getCountries", {}, Shape::entries, Shape::error7301},
        {"getPhysicalCountries", {}, Shape::entries, Shape::error7301},
        {"getVirtualCountries", {}, Shape::entries, Shape::error7301},
        {"getCountriesByProtocol", {"udp"}, Shape::entries, Shape::error7301},
        {"getCountry", {"de"}, Shape::object, Shape::error7301},
        {"getCountriesByGroup", {"grp-1"}, Shape::entries, Shape::error7301},
        {"getCountriesByPackage", {"pkg-1"}, Shape::entries, Shape::error7301},
        {"getCountriesByPackageAndProtocol", {"pkg-1", "TCP"}, Shape::entries, Shape::error7301},
        {"getCountriesByPackageAndGroup", {"pkg-1", "grp-1"}, Shape::entries, Shape::error7301},
        {"getCities", {}, Shape::entries, Shape::emptyList},
        {"getCity", {"1000"}, Shape::object, Shape::error7301},
        {"getCitiesByProtocol", {"UDP"}, Shape::entries, Shape::emptyList},
        {"getCitiesByCountry", {"US"}, Shape::entries, Shape::emptyList},
        {"getCitiesByGroup", {"grp-1"}, Shape::entries, Shape::none},
        {"getCitiesByPackage", {"pkg-1"}, Shape::entries, Shape::none},
        {"getCitiesByPackageAndProtocol", {"TCP", "pkg-1"}, Shape::entries, Shape::none},
        {"getCitiesByPackageAndGroup", {"grp-1", "pkg-1"}, Shape::entries, Shape::emptyList},
        {"getChannels", {}, Shape::entries, Shape::emptyList},
        {"getChannel", {"1"}, Shape::object, Shape::none},
        {"getChannelsByProtocol", {"TCP"}, Shape::entries, Shape::emptyList},
        {"getChannelsByPackage", {"pkg-1"}, Shape::entries, Shape::none},
        {"getChannelsByPackageAndGroup", {"pkg-1", "grp-1"}, Shape::entries, Shape::emptyList},
        {"getChannelsByGroup", {"grp-1"}, Shape::entries, Shape::none},
        {"getChannelsByPackageAndProtocols", {"pkg-1", "TCP"}, Shape::entries, Shape::none},
        {"getGroups", {}, Shape::entries, Shape::emptyList},
        {"getGroup", {"grp-1"}, Shape::object, Shape::none},
        {"getPackages", {}, Shape::entries, Shape::emptyList},
        {"getPackage", {"pkg-1"}, Shape::object, Shape::none},
        {"getPackageByGroup", {"grp-1"}, Shape::entries, Shape::none},
        {"getProtocols", {}, Shape::entries, Shape::emptyList},
        {"getProtocol", {"udp"}, Shape::object, Shape::none},
        {"getProtocolsByPackage", {"pkg-1"}, Shape::entries, Shape::none},
        {"getProtocolsByGroup", {"grp-1"}, Shape::entries, Shape::none},
        {"getProtocolsByPackageAndGroup", {"pkg-1", "grp-1"}, Shape::entries, Shape::none},
    };
    return table;
}

// Reduces an answer to its shape. Errors are looked at first, so a value that comes with an error
// plays no part. An error other than 7301, such as 7208, gives the same shape as a null value
// without error; a test that must tell them apart has to look at the code as well.
Shape shapeOf(const Answer& answer) {
    if (answer.error)
        return answer.code() == 7301 ? Shape::error7301 : Shape::none;
    if (answer.value.is_array())
        return answer.value.empty() ? Shape::emptyList : Shape::entries;
    return answer.value.is_object() ? Shape::object : Shape::none;
}

// The names are indexed by the enumerator's integer value, so they must stay in the order of
// Shape, and a new enumerator needs its name at the same position.
const char* nameOf(Shape shape) {
    static const char* names[] = {"entries", "object", "empty list", "nothing", "7301"};
    return names[static_cast<int>(shape)];
}

class QueriesTest : public FacadeTest {
protected:
    void SetUp() override { manager = ZephBPCManager::openOffline(environment()); }

    // Pass &Case::filled or &Case::empty to match what the test has stored. The shapes are
    // compared as text so that a failure prints "empty list" rather than a number.
    void expectEveryQuery(Shape Case::*expected) {
        for (const auto& c : cases()) {
            const Answer answer = query(c.name, c.arguments);
            EXPECT_STREQ(nameOf(shapeOf(answer)), nameOf(c.*expected))
                << c.name << ": " << answer.value.dump() << " error " << answer.code();
            // An error must come without a partial result: the value has to be null.
            if (answer.error) {
                EXPECT_EQ(answer.value, Json(nullptr)) << c.name;
            }
        }
    }
};

TEST_F(QueriesTest, TableCoversEveryQuery) {
    // Both sizes are asserted before the loop, since it indexes both lists with one counter.
    ASSERT_EQ(zephbpctool::queries().size(), 34u);
    ASSERT_EQ(cases().size(), 34u);
    for (std::size_t i = 0; i < cases().size(); ++i)
        EXPECT_EQ(zephbpctool::queries()[i].name, cases()[i].name);
}

TEST_F(QueriesTest, EveryQueryAnswersOnceOnTheMainExecutorFromAFilledDatabase) {
    ASSERT_EQ(storeFull(inventorygen::generateInventory({})), nullptr);
    expectEveryQuery(&Case::filled);

    // Slugs and protocol names are looked up in any letter case.
    EXPECT_EQ(query("getCountriesByProtocol", {"udp"}).value,
              query("getCountriesByProtocol", {"UDP"}).value);
    EXPECT_EQ(query("getCountry", {"de"}).value["country"], "DE");
    // The identifier goes in as the text "1000" and comes back as a number.
    EXPECT_EQ(query("getCity", {"1000"}).value["cityId"], 1000);
}

TEST_F(QueriesTest, EveryQueryAnswersOnceFromAnEmptyDatabase) {
    expectEveryQuery(&Case::empty);
}

TEST_F(QueriesTest, AbsentOrEmptyIdentifiersAnswer7208AtOnce) {
    ASSERT_EQ(storeFull(inventorygen::generateInventory({})), nullptr);
    struct Refused {
        const char* name;
        std::vector<std::string> arguments;
    };
    // In queries with two identifiers, one blank is enough for a refusal, whether it stands first
    // or second.
    const Refused refused[] = {
        {"getCountry", {""}},
        {"getCity", {"0"}},
        {"getChannel", {"0"}},
        {"getGroup", {""}},
        {"getPackage", {""}},
        {"getProtocol", {""}},
        {"getCountriesByPackageAndProtocol", {"pkg-1", ""}},
        {"getCitiesByPackageAndGroup", {"", "pkg-1"}},
    };
    for (const auto& r : refused) {
        const Answer answer = query(r.name, r.arguments);
        EXPECT_EQ(answer.code(), 7208) << r.name;
        // The conditional makes a missing error fail the comparison instead of dereferencing null.
        EXPECT_EQ(answer.error ? answer.error->errorMessage : std::nullopt,
                  "Object is Not Validated");
        // The refusal is also kept by the manager as its last outcome, not only handed to the
        // callback.
        EXPECT_EQ(manager->zephException()->errorCode, 7208);
    }
    // An absent identifier (no object at all, or no slug) is refused the same way.
    Answer answer;
    // Both direct calls count into the same answer, so the total must be 0 before the main
    // executor runs and 2 after it. Only this first callback stores its error, which is the one
    // whose code is read at the end.
    manager->getCountry(nullptr, [&](auto country, auto error) {
        ++answer.calls;
        answer.error = error;
        EXPECT_EQ(country, nullptr);
    });
    manager->getCitiesByCountry(std::make_shared<zephcore::ZephCountry>(),
                                [&](auto cities, auto error) {
                                    ++answer.calls;
                                    EXPECT_EQ(error->errorCode, 7208);
                                    EXPECT_FALSE(cities);
                                });
    EXPECT_EQ(answer.calls, 0) << "answers come on the main executor, never inside the call";
    main->runUntilIdle();
    EXPECT_EQ(answer.calls, 2);
    EXPECT_EQ(answer.code(), 7208);

    // A passing check clears the last outcome; the package id of this query is not checked.
    EXPECT_EQ(shapeOf(query("getProtocolsByPackageAndGroup", {"", "grp-1"})), Shape::none);
    // The shape would be the same for a 7208 refusal, so it is the cleared exception that shows
    // the check passed.
    EXPECT_EQ(manager->zephException(), nullptr);
}

TEST_F(QueriesTest, CountriesAreCachedAndAnEmptyDatabaseIsAskedAgainLater) {
    // Empty: the first try finds nothing and the answer waits for the second, 0.2 s later.
    int calls = 0;
    manager->getCountries([&](auto countries, auto error) {
        ++calls;
        EXPECT_FALSE(countries);
        EXPECT_EQ(error->errorCode, 7301);
    });
    // Each step waits for the library's queue to finish what it was given (the first try, then
    // the second), so only the virtual clock decides when the answer comes.
    const auto settle = [&] {
        manager->sync([] {});
        main->runUntilIdle();
    };
    settle();
    EXPECT_EQ(calls, 0);
    // 199 ms and then 1 ms put the clock on either side of the 200 ms wait: no answer just before
    // it, exactly one when it is reached.
    main->advance(199ms);
    settle();
    EXPECT_EQ(calls, 0) << "the second try waits the whole 0.2 s";
    main->advance(1ms);
    settle();
    EXPECT_EQ(calls, 1);

    // Once loaded, the list is answered from the cache, and a store replaces what it holds.
    ASSERT_EQ(storeFull(inventorygen::generateInventory({})), nullptr);
    // The full list arrives here although the same query failed above, so the earlier failure is
    // not kept as the answer. This call also fills the cache that the next steps rely on.
    const auto countries = query("getCountries").value;
    ASSERT_EQ(countries.size(), 60u);
    auto smaller = inventorygen::generateInventory({});
    smaller["countries"].erase(smaller["countries"].begin());
    ASSERT_EQ(storeFull(smaller), nullptr);
    EXPECT_EQ(query("getCountries").value.size(), 60u) << "the cached list, then a reload";
    // The same query as the line before, with a different result: that one still got the 60 cached
    // countries, this one sees the reload without the erased country.
    EXPECT_EQ(query("getCountries").value.size(), 59u);

    // getCountry: exact slugs from the cache; another spelling from the database.
    EXPECT_EQ(query("getCountry", {"gb"}).value["country"], "GB");
    EXPECT_EQ(query("getCountry", {"XX"}).code(), 7301);
}

TEST_F(QueriesTest, AServiceTheContainerCannotBuildAnswersAnError) {
    zephbpc::DIManager::shared()
        .dependencyContainer()
        .removeRegistration<zephbpc::CountryService>();
    // Nothing is stored in this test, and an empty database answers getCountry with 7301 too. Only
    // the inner exception checked below proves that the missing service is the cause.
    const auto answer = query("getCountry", {"DE"});
    EXPECT_EQ(answer.code(), 7301);
    ASSERT_NE(answer.error, nullptr);
    // get_if gives null when the inner exception holds another type, so the assertion after it
    // must come before the message is read.
    const auto* cause = std::get_if<platform::Error>(&answer.error->innerException);
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->message, "cannot build CountryService");
    EXPECT_EQ(query("getVirtualCountries").code(), 7301);
    EXPECT_EQ(query("getCountries").code(), 7301);
}

} // namespace

namespace {

class SlugExtensionTest : public FacadeTest {
protected:
    void SetUp() override {
        // Set before the manager starts, because the start-up run already meets this answer.
        // Waiting for that run to end then lets the lookups work on a settled inventory.
        validator->answerWithRefusal(); // the seed is the inventory
        manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
        ASSERT_TRUE(awaitRun());
    }

    // Turns the slugs into country arguments, drives the executor until the callback has come, and
    // returns the slugs found in the order of the answer. The list must be present even when
    // nothing is found, since value() throws on an absent one.
    std::vector<std::string> lookUp(const std::vector<std::string>& slugs) {
        std::vector<std::shared_ptr<zephcore::ZephCountry>> countries;
        for (const auto& slug : slugs)
            countries.push_back(zephbpctool::countryArgument(slug));
        int calls = 0;
        std::vector<std::string> found;
        zephbpc::getOptimizedCountriesByCountrySlug(countries, [&](auto list, auto error) {
            ++calls;
            EXPECT_TRUE(main->isCurrent());
            EXPECT_EQ(error, nullptr);
            for (const auto& country : list.value())
                found.push_back(country->country.value_or("?"));
        });
        EXPECT_TRUE(drive([&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        return found;
    }
};

TEST_F(SlugExtensionTest, FindsTheCountriesOfTheSlugsInLatencyOrder) {
    // Unmeasured countries keep the order in which they were found.
    EXPECT_EQ(lookUp({"FR", "DE", "DE"}), (std::vector<std::string>{"FR", "DE", "DE"}));
    EXPECT_EQ(lookUp({}), std::vector<std::string>{});
    // An unknown slug is dropped without an error, and the rest is still answered.
    EXPECT_EQ(lookUp({"XX", "US"}), std::vector<std::string>{"US"});

    // An empty slug is left out, and the check's outcome stays with the manager.
    EXPECT_EQ(lookUp({"", "GB"}), std::vector<std::string>{"GB"});
    // The blank slug stands last here so that its 7208 is the outcome left to read below; a
    // passing check after it would clear it.
    EXPECT_EQ(lookUp({"GB", ""}), std::vector<std::string>{"GB"});
    EXPECT_EQ(manager->zephException()->errorCode, 7208);

    // Measured data centres order the countries.
    const auto us = query("getCountry", {"US"}).value;
    // US now has a measured data centre and FR has none, so US moves ahead although it is asked
    // for second.
    latencies->setLatency(us["dataCenters"][0]["dataCenterId"], 5);
    EXPECT_EQ(lookUp({"FR", "US"}), (std::vector<std::string>{"US", "FR"}));
}

TEST_F(SlugExtensionTest, AnswersEvenBeforeStartUp) {
    // The shared instance and the fixture's own reference are both dropped, so that the lookup
    // finds no started manager.
    ZephBPCManager::resetForTesting();
    manager.reset();
    // The test thread blocks on the future and does not run the main executor, so the answer has
    // to arrive without it. A second answer would make set_value throw.
    std::promise<std::size_t> answered;
    testing::internal::CaptureStdout();
    zephbpc::getOptimizedCountriesByCountrySlug(
        {zephbpctool::countryArgument("DE"), zephbpctool::countryArgument("FR")},
        [&](auto list, auto) { answered.set_value(list ? list->size() : 99); });
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    // An empty list is expected, not an absent one, which the callback would report as 99.
    EXPECT_EQ(future.get(), 0u);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);
}

} // namespace
