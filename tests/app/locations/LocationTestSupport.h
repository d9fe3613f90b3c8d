/*
 * Provides the shared ground for tests of the bridge between the app and the location library. The
 * fixture signs in a user, then builds a bridge over a scripted manager, and keeps the recorders
 * for events and error reports so that tests can read them afterwards. Small builders make library
 * objects and app rows with predictable ids and names. A test usually sets the manager's answer
 * fields first, calls the bridge, and then looks at the stores, the recorded questions or the sent
 * events.
 */
#pragma once

#include "ZephBPC/records/ZephException.h"
#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/ZephBPCManagerProtocol.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/app/core/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace locationtest {

using zephcore::ZephCity;
using zephcore::ZephCountry;
using Server = ZephBPC::Server;
using ServerPtr = ZephBPC::ServerPtr;
using Servers = ZephBPC::Servers;
using ServerType = ZephBPC::ServerType;
using storetest::ids;

// The library's manager as a script: each query answers with what the test set, at once (as
// the library does for a country it holds in memory) or, with `holdAnswers`, when the test
// calls answerHeld().
class FakeZephBPCManager : public ZephBPCManagerProtocol {
public:
    void getCountriesByProtocol(const std::shared_ptr<zephcore::ZephProtocol>& protocol,
                                zephbpc::ModelsResponse<ZephCountry> response) override {
        // Noted before answering, so the question is on record even while its answer is held. A
        // missing name is recorded as an empty string.
        askedProtocols.push_back(protocol->protocol.value_or(""));
        // The callback is copied, but the answer fields are read through `this` when the lambda
        // runs. A held answer therefore delivers what the fields contain at answerHeld(), not what
        // they contained when the question was asked.
        answer([this, response] { response(countries, countriesException); });
    }
    void getCountry(const std::shared_ptr<ZephCountry>& asked,
                    zephbpc::ModelResponse<ZephCountry> response) override {
        askedCountries.push_back(asked->country.value_or(""));
        answer([this, response] { response(country, countryException); });
    }
    void getCity(const std::shared_ptr<ZephCity>& asked,
                 zephbpc::ModelResponse<ZephCity> response) override {
        askedCities.push_back(asked->cityId);
        answer([this, response] { response(city, cityException); });
    }

    void answerHeld() {
        // Taking the list out first leaves the member empty. A callback that asks a new question
        // while answers are held adds to that fresh list, which neither disturbs this loop nor
        // gets answered before the next call.
        auto held = std::move(this->held);
        for (auto& answer : held)
            answer();
    }

    // Result and exception are passed on together as they stand. Left unset, the callback receives
    // no list and a null exception; a test of a failure sets the exception.
    std::optional<std::vector<std::shared_ptr<ZephCountry>>> countries;
    zephbpc::ZephExceptionPtr countriesException;
    std::shared_ptr<ZephCountry> country;
    zephbpc::ZephExceptionPtr countryException;
    std::shared_ptr<ZephCity> city;
    zephbpc::ZephExceptionPtr cityException;
    // Looked at when a question arrives. Setting it back to false lets later questions through at
    // once but does not release those already held.
    bool holdAnswers = false;

    std::vector<std::string> askedProtocols;
    std::vector<std::string> askedCountries;
    std::vector<std::int64_t> askedCities;
    std::vector<std::function<void()>> held;

private:
    // Inside the body the parameter hides the method, so `answer()` runs the given function and
    // does not recurse.
    void answer(std::function<void()> answer) {
        if (holdAnswers)
            held.push_back(std::move(answer));
        else
            answer();
    }
};

inline std::shared_ptr<zephcore::ZephDatacenters> dataCenter(std::int64_t id,
                                                             std::int64_t latency = 0) {
    auto dc = std::make_shared<zephcore::ZephDatacenters>();
    dc->dataCenterId = id;
    dc->latency = latency;
    // The remainder keeps the last part within 0 to 249, so large ids still give a well-formed
    // address. Ids 250 apart share one: 10 and 260 both end in 10, while their host names stay
    // different.
    dc->ip = "192.0.2." + std::to_string(id % 250);
    dc->hostname = "dc" + std::to_string(id) + ".test";
    return dc;
}

// Name and country are optional so that a test can pass nullopt and get a city whose fields the
// library left out.
inline std::shared_ptr<ZephCity> city(std::int64_t id, std::optional<std::string> name,
                                      std::optional<std::string> country,
                                      std::int64_t latency = 0) {
    auto c = std::make_shared<ZephCity>();
    c->cityId = id;
    c->name = std::move(name);
    c->country = std::move(country);
    c->latency = latency;
    return c;
}

// The slug goes into the field called `country`, which is also what the fake manager records when
// this object is asked for.
inline std::shared_ptr<ZephCountry> country(std::optional<std::string> slug,
                                            std::optional<std::string> name,
                                            std::vector<std::shared_ptr<ZephCity>> cities = {},
                                            std::int64_t latency = 0) {
    auto c = std::make_shared<ZephCountry>();
    c->country = std::move(slug);
    c->name = std::move(name);
    c->cities = std::move(cities);
    c->latency = latency;
    return c;
}

// Makes a new object per call with the slug as both id and country code. Two calls with "DE" give
// rows that are equal by id but not the same pointer, which lets tests tell a stored copy from the
// row they passed in.
inline ServerPtr countryRow(const std::string& slug) {
    return std::make_shared<Server>(slug, "Country " + slug, ServerType::Country, slug);
}

inline ServerPtr cityRow(const std::string& id, const std::string& code = "DE") {
    return std::make_shared<Server>(id, "City " + id, ServerType::City, code);
}

// The properties of the events recorded under `name`, in order.
inline std::vector<platform::json::Json> sentEvents(nettest::RecordingTracking& tracking,
                                                    const std::string& name) {
    std::vector<platform::json::Json> properties;
    for (const auto& event : tracking.events())
        if (event.event == name)
            properties.push_back(event.properties);
    return properties;
}

// The bridge over a scripted manager, recording analytics and error reports, with the stores
// of the signed-in VPN user "alice" in a defaults database of the test's own and a bundle whose
// resource folder the test fills.
class LocationTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The lists are stored under keys that begin with the user name, such as
        // "alice.favorites", so the name has to be set before a test reads or writes them.
        User().setVpnUsername(std::string("alice"));
        bridge = makeBridge();
    }

    // The stores, over this test's defaults database.
    static PreservedPreferences preferences() { return PreservedPreferences(); }
    static AppPreferences appPreferences() { return AppPreferences(); }

    // Further bridges share the manager, the hub and the tracking recorder with the first one, so
    // a test can use one bridge per thread and still find the events of all of them in one place.
    std::shared_ptr<ZephBPC> makeBridge() {
        return std::make_shared<ZephBPC>(manager, std::make_shared<ErrorSender>(hub),
                                         std::make_shared<EventTracker>(tracking));
    }

    void writeCountries(const std::string& json) {
        // Replaces the text of an earlier call. The temporary stream is closed at the end of the
        // statement, so a load that follows reads the complete file.
        std::ofstream(resources / "countries.json") << json;
    }

    std::vector<platform::json::Json> sent(const std::string& name) {
        return sentEvents(*tracking, name);
    }

    // Created with the fixture object, before SetUp() runs, because makeBridge() needs the
    // manager, the hub and the tracking; `bridge` itself stays null until then.
    std::shared_ptr<FakeZephBPCManager> manager = std::make_shared<FakeZephBPCManager>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<nettest::RecordingHub> hub = std::make_shared<nettest::RecordingHub>();
    std::shared_ptr<ZephBPC> bridge;
};

} // namespace locationtest
