/*
 * Lets tests of location lists run without a screen or real latency measurements. The fixture
 * fills the scripted manager with countries and cities, gives each of them one data centre, and
 * hands out an environment whose latency ordering looks its numbers up in a fixed table. Alerts
 * and reloads requested by the code under test end up in vectors and a counter, which a test can
 * compare with what it expects. The data-centre id links the inventory to the table, so an id
 * changed in one must be changed in the other.
 */
#pragma once

#include "app/locations/ContentUpdateDelegate.h"
#include "app/locations/LocationAlerts.h"
#include "app/locations/LocationListEnvironment.h"
#include "frameworks/ZephCore/LatencyOrdering.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/locations/LocationTestSupport.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace locationtest {

// The location alerts as one line of text per alert shown.
class RecordingLocationAlerts : public LocationAlerts {
public:
    void showAccountExpired() override { shown.push_back("expired"); }
    void showAccountDisabled() override { shown.push_back("disabled"); }
    void showPasswordChanged() override { shown.push_back("password"); }
    void showChangeLocation(std::shared_ptr<ZephControl>, ServerPtr server, ConnectVia via,
                            SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                            SelectedInterface selected) override {
        // The fields follow the word "change" in a fixed order: server id, via, screen, initiator,
        // selected interface. A null server is written as "-", so the line keeps its number of
        // fields.
        shown.push_back("change " + (server ? server->id : std::string("-")) + " " +
                        std::string(rawValue(via)) + " " + std::string(rawValue(screen)) + " " +
                        std::string(rawValue(initiatedBy)) + " " + std::string(rawValue(selected)));
    }
    void showSameLocation(ConnectVia via, SelectedInterface selected,
                          SelectedInterfaceScreen screen, const std::string& name) override {
        // The name comes first here and no initiator is recorded, so this line cannot be compared
        // field by field with a "change" line.
        shown.push_back("same " + name + " " + std::string(rawValue(via)) + " " +
                        std::string(rawValue(screen)) + " " + std::string(rawValue(selected)));
    }
    void showRequestLocation(const std::string& searchText, const std::string& searchFilter,
                             std::function<void()> completion) override {
        shown.push_back("request " + searchText + " / " + searchFilter);
        // Kept rather than run, so a test can check the state while the request is still open and
        // then finish it by calling this itself. A second request replaces the completion of the
        // first.
        requestCompletion = std::move(completion);
    }

    std::vector<std::string> shown;
    // Empty until a location request has been shown; calling it before that throws
    // std::bad_function_call.
    std::function<void()> requestCompletion;
};

// The screen of a list model, as a recorder.
struct RecordingContentDelegate : ContentUpdateDelegate {
    void reloadRow(const std::string& serverId) override { reloadedRows.push_back(serverId); }
    void reloadContent() override { ++reloads; }
    std::vector<std::string> reloadedRows;
    int reloads = 0;
};

// Latencies by data-centre id; a data centre without one is not measured.
class FixedLatencies : public zephcore::LatencySource {
public:
    explicit FixedLatencies(std::map<std::int64_t, std::int64_t> latencies)
        : latencies_(std::move(latencies)) {}
    std::optional<std::int64_t> measure(const zephcore::ZephDatacenters& dc) override {
        const auto found = latencies_.find(dc.dataCenterId);
        // A missing id gives nullopt and not 0, because 0 would count as a measured latency and
        // sort as the fastest.
        return found == latencies_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::map<std::int64_t, std::int64_t> latencies_;
};

// A small inventory: Germany (p2p; Berlin, Frankfurt), the United States (New York, Denver),
// Côte d'Ivoire (no cities) and the Netherlands (p2p; Amsterdam). Measured latencies: NL 10,
// DE 30, US 70, CI none; Amsterdam 10, Frankfurt 20, Berlin 40, New York 80, Denver none.
class LocationListTest : public LocationTest {
protected:
    void SetUp() override {
        // The base runs first because it builds the bridge. The bridge shares the manager pointer,
        // so the countries filled in below still reach its queries.
        LocationTest::SetUp();
        writeCountries(R"({"DE": {"priority": 5, "is_p2p": true},
            "US": {"priority": 9, "is_p2p": false}, "CI": {"priority": 1, "is_p2p": false},
            "NL": {"priority": 5, "is_p2p": true}})");
        // Replaces the whole data-centre list with a single entry and returns the same object, so
        // the calls can be nested inside the list of countries.
        auto withDc = [](auto object, std::int64_t dc) {
            object->dataCenters = {dataCenter(dc)};
            return object;
        };
        // Cities need a helper of their own because their field is spelled data_centers, while
        // that of countries is dataCenters.
        auto cityWithDc = [](std::int64_t id, const char* name, const char* code, std::int64_t dc) {
            auto c = city(id, name, code);
            c->data_centers = {dataCenter(dc)};
            return c;
        };
        // The order DE, US, CI, NL matches neither the names, the priorities nor the latencies. A
        // model that forgets to sort therefore cannot pass by accident.
        manager->countries = std::vector{
            withDc(country("DE", "Germany",
                           {cityWithDc(1001, "Berlin", "DE", 11),
                            cityWithDc(1002, "Frankfurt", "DE", 12)}),
                   10),
            withDc(country("US", "United States",
                           {cityWithDc(2001, "New York", "US", 21),
                            cityWithDc(2002, "Denver", "US", 22)}),
                   20),
            withDc(country("CI", "Côte d'Ivoire"), 30),
            withDc(country("NL", "Netherlands", {cityWithDc(3001, "Amsterdam", "NL", 31)}), 32),
        };
    }

    // The ordering is passed as a plain pointer to a fixture member, so whatever keeps this
    // environment must not be used after the fixture is gone.
    LocationListEnvironment environment() { return {queue, &ordering, alerts, nullptr}; }

    std::shared_ptr<platform::ManualExecutor> queue = std::make_shared<platform::ManualExecutor>();
    // Pairs of data-centre id and latency: {10, 30} gives Germany 30 and {12, 20} gives Frankfurt
    // 20. Ids 22 (Denver) and 30 (Côte d'Ivoire) are left out on purpose, which makes them the
    // unmeasured ones.
    zephcore::LatencyOrdering ordering{
        std::make_shared<FixedLatencies>(std::map<std::int64_t, std::int64_t>{
            {10, 30}, {20, 70}, {32, 10}, {11, 40}, {12, 20}, {21, 80}, {31, 10}})};
    std::shared_ptr<RecordingLocationAlerts> alerts = std::make_shared<RecordingLocationAlerts>();
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
    RecordingContentDelegate delegate;
};

} // namespace locationtest
