/*
 * Checks that LatencyOrdering sorts countries and cities by the lowest latency among their data
 * centres, and that TcpConnectLatencySource can time a real loopback connection. Scripted, faulty
 * and slow sources take the place of the network in the ordering tests. Results arrive through a
 * callback that may run on another thread, so a test passes OrderingAnswer::response() and then
 * blocks in get(). For countries, slugs() turns the result into short strings that show order and
 * latency together.
 */
#include "frameworks/ZephCore/LatencyOrdering.h"
#include "frameworks/ZephCore/ScriptedLatencySource.h"
#include "frameworks/ZephCore/TcpConnectLatencySource.h"
#include "tests/frameworks/ZephCore/ZephCoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zephcore;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<ZephDatacenters> dataCenter(std::int64_t id) {
    auto dc = std::make_shared<ZephDatacenters>();
    dc->dataCenterId = id;
    return dc;
}

std::shared_ptr<ZephCountry> country(const std::string& slug, std::vector<std::int64_t> ids) {
    auto c = std::make_shared<ZephCountry>();
    c->country = slug;
    c->name = slug + " name";
    for (auto id : ids)
        c->dataCenters.push_back(dataCenter(id));
    return c;
}

// The answer of one ordering, waited for; fails the test when the response runs twice.
template <class T> struct OrderingAnswer {
    std::promise<std::vector<std::shared_ptr<T>>> promise;
    std::atomic<int> calls{0};

    auto response() {
        // The callback keeps a bare pointer to this object, which therefore has to stay alive and
        // in place until the answer has come.
        return [this](std::optional<std::vector<std::shared_ptr<T>>> list,
                      std::optional<platform::Error> error) {
            EXPECT_EQ(++calls, 1);
            EXPECT_FALSE(error);
            promise.set_value(list.value_or(std::vector<std::shared_ptr<T>>{}));
        };
    }
    std::vector<std::shared_ptr<T>> get() {
        // A promise hands out its future once, so get() can be called once per object.
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }
};

std::vector<std::string> slugs(const std::vector<std::shared_ptr<ZephCountry>>& countries) {
    std::vector<std::string> all;
    for (const auto& c : countries)
        all.push_back(c->country.value_or("?") + "=" + std::to_string(c->latency));
    return all;
}

} // namespace

TEST(LatencyOrdering, OrdersByTheFastestDataCentreWithTiesInGivenOrderAndUnmeasuredLast) {
    auto source = std::make_shared<ScriptedLatencySource>();
    source->setLatency(1, 80);
    source->setLatency(2, 20);
    source->setLatency(3, 5);
    source->setLatency(4, std::nullopt);
    source->setLatency(5, 20);
    source->setLatency(6, 20);
    LatencyOrdering ordering(source, 3);

    // BB holds centres 2 and 3 with 20 and 5 ms, so it counts as 5 and comes first. CC has 20 from
    // centre 5, as the unmeasured 4 is passed over, and ties with DD, which was given later. UN,
    // NO and XX have no figure and follow AA in their given order.
    const std::vector<std::shared_ptr<ZephCountry>> given = {
        country("AA", {1}),    country("UN", {4}), country("BB", {2, 3}), country("NO", {}),
        country("CC", {5, 4}), country("DD", {6}), country("XX", {99}),
    };
    OrderingAnswer<ZephCountry> answer;
    ordering.orderCountries(given, answer.response());
    const auto ordered = answer.get();

    EXPECT_EQ(slugs(ordered), (std::vector<std::string>{"BB=5", "CC=20", "DD=20", "AA=80", "UN=0",
                                                        "NO=0", "XX=0"}));
    // One probe per listed data centre, 1+1+2+0+2+1+1 = 8: centre 4 belongs to two countries and
    // is measured for both.
    EXPECT_EQ(source->measureCount(), 8);
    const auto& bb = ordered[0];
    EXPECT_EQ(bb->name, "BB name");
    ASSERT_EQ(bb->dataCenters.size(), 2u);
    // The centres inside a country keep their given order, 20 before 5; the sorting applies to the
    // countries.
    EXPECT_EQ(bb->dataCenters[0]->latency, 20);
    EXPECT_EQ(bb->dataCenters[1]->latency, 5);
    EXPECT_EQ(ordered[1]->dataCenters[1]->latency, 0); // data centre 4: not measured

    // The given objects are left as they were.
    for (const auto& c : given) {
        EXPECT_EQ(c->latency, 0);
        for (const auto& dc : c->dataCenters)
            EXPECT_EQ(dc->latency, 0);
        EXPECT_EQ(std::count(ordered.begin(), ordered.end(), c), 0);
    }
}

TEST(LatencyOrdering, CitiesAreOrderedByTheirDataCentres) {
    auto source = std::make_shared<ScriptedLatencySource>();
    source->setLatency(1, 30);
    source->setLatency(2, 10);
    LatencyOrdering ordering(source);
    std::vector<std::shared_ptr<ZephCity>> cities;
    // Centre 3 has no scripted figure, so city 103 is given second but ends up last, with latency
    // 0.
    for (std::int64_t id : {1, 3, 2}) {
        auto city = std::make_shared<ZephCity>();
        city->cityId = 100 + id;
        city->data_centers.push_back(dataCenter(id));
        cities.push_back(city);
    }
    OrderingAnswer<ZephCity> answer;
    ordering.orderCities(cities, answer.response());
    const auto ordered = answer.get();
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0]->cityId, 102);
    EXPECT_EQ(ordered[0]->latency, 10);
    EXPECT_EQ(ordered[1]->cityId, 101);
    EXPECT_EQ(ordered[2]->cityId, 103);
    EXPECT_EQ(ordered[2]->latency, 0);
}

TEST(LatencyOrdering, OddFiguresEmptyListsAndRepeatedObjects) {
    // A probe of 0 ms counts as measured (1 ms); a negative one, or one that throws, as not.
    class OddSource final : public LatencySource {
    public:
        std::optional<std::int64_t> measure(const ZephDatacenters& dc) override {
            if (dc.dataCenterId == 1)
                return 0;
            if (dc.dataCenterId == 2)
                return -5;
            throw std::runtime_error("probe failed");
        }
    };
    LatencyOrdering ordering(std::make_shared<OddSource>());
    // The same object is listed twice and has to come out twice; its probe throws, which leaves it
    // unmeasured.
    const auto twice = country("TW", {3});
    OrderingAnswer<ZephCountry> answer;
    ordering.orderCountries({country("NG", {2}), twice, country("ZE", {1}), twice},
                            answer.response());
    EXPECT_EQ(slugs(answer.get()), (std::vector<std::string>{"ZE=1", "NG=0", "TW=0", "TW=0"}));

    OrderingAnswer<ZephCountry> empty;
    // With nothing to measure there must still be an answer, or get() would wait in vain.
    ordering.orderCountries({}, empty.response());
    EXPECT_TRUE(empty.get().empty());
}

TEST(LatencyOrdering, MeasuresNoMoreDataCentresAtOnceThanAllowed) {
    class SlowSource final : public LatencySource {
    public:
        std::optional<std::int64_t> measure(const ZephDatacenters& dc) override {
            const int now = ++running;
            int seen = most.load();
            // Raises the highest count seen. A failed exchange reloads seen, so the loop ends once
            // now is stored or another thread has stored at least as much: with now 3 and seen 2,
            // a rival's 4 stops it.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(2ms);
            --running;
            return dc.dataCenterId;
        }
        std::atomic<int> running{0};
        std::atomic<int> most{0};
    };
    auto source = std::make_shared<SlowSource>();
    LatencyOrdering ordering(source, 4);
    std::vector<std::shared_ptr<ZephCountry>> countries;
    // Ids run from 40 down to 1 and each is also the latency, so the expected order is the exact
    // reverse of the given one.
    for (std::int64_t id = 40; id > 0; --id)
        countries.push_back(country("C" + std::to_string(id), {id}));
    OrderingAnswer<ZephCountry> answer;
    ordering.orderCountries(countries, answer.response());
    const auto ordered = answer.get();
    ASSERT_EQ(ordered.size(), 40u);
    EXPECT_EQ(ordered.front()->latency, 1);
    EXPECT_EQ(ordered.back()->latency, 40);
    // An upper bound and not an exact figure, as the number of overlapping probes depends on
    // thread scheduling.
    EXPECT_LE(source->most.load(), 4);
}

TEST(LatencyOrdering, TheProcessOrderingUsesTheSourceSetOnIt) {
    auto source = std::make_shared<ScriptedLatencySource>();
    source->setLatency(7, 12);
    LatencyOrdering::shared().setSource(source);
    OrderingAnswer<ZephCountry> answer;
    getOptimizedCountries({country("SL", {8}), country("FA", {7})}, answer.response());
    EXPECT_EQ(slugs(answer.get()), (std::vector<std::string>{"FA=12", "SL=0"}));
    // The shared ordering outlives this test, so the script is replaced to keep it away from later
    // tests in the same process.
    LatencyOrdering::shared().setSource(std::make_shared<TcpConnectLatencySource>());
}

TEST(TcpConnectLatencySource, MeasuresAnOpenPortAndNotAClosedOneOrNoAddress) {
    zephcoretest::LoopbackPort open(true);
    ZephDatacenters dc;
    dc.ip = "127.0.0.1";
    const auto measured = TcpConnectLatencySource(open.port(), 2s).measure(dc);
    ASSERT_TRUE(measured);
    // A loopback connect usually takes less than a millisecond, yet a success has to read at least
    // 1, since 0 is what an unmeasured entry shows.
    EXPECT_GE(*measured, 1);

    // Without an ip the hostname is used; with neither, as in the last check, nothing is measured
    // even though the port is open.
    dc.ip.reset();
    dc.hostname = "localhost";
    EXPECT_TRUE(TcpConnectLatencySource(open.port(), 2s).measure(dc));

    zephcoretest::LoopbackPort closed(false);
    dc.ip = "127.0.0.1";
    EXPECT_FALSE(TcpConnectLatencySource(closed.port(), 2s).measure(dc));
    EXPECT_FALSE(TcpConnectLatencySource(open.port(), 2s).measure(ZephDatacenters{}));
}
