#pragma once

#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/InventoryUpdateTypes.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/repositories/ChannelsRepository.h"
#include "ZephBPC/records/repositories/CityRepository.h"
#include "ZephBPC/records/repositories/CountryRepository.h"
#include "ZephBPC/records/repositories/DataCenterRepository.h"
#include "ZephBPC/records/repositories/DefaultAccountRepository.h"
#include "ZephBPC/records/repositories/DnsRepository.h"
#include "ZephBPC/records/repositories/GroupRepository.h"
#include "ZephBPC/records/repositories/MasterCustomAttributeRepository.h"
#include "ZephBPC/records/repositories/OvpnConfigRepository.h"
#include "ZephBPC/records/repositories/PackageRepository.h"
#include "ZephBPC/records/repositories/ProtocolsRepository.h"
#include "ZephBPC/records/repositories/PurposeRepository.h"
#include "ZephBPC/records/repositories/ResellerRepository.h"
#include "ZephBPC/services/ChannelsService.h"
#include "ZephBPC/services/CityService.h"
#include "ZephBPC/services/CountryService.h"
#include "ZephBPC/services/DataCenterService.h"
#include "ZephBPC/services/DefaultAccountService.h"
#include "ZephBPC/services/DnsService.h"
#include "ZephBPC/services/GroupService.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/OvpnConfigService.h"
#include "ZephBPC/services/PackageService.h"
#include "ZephBPC/services/ProtocolsService.h"
#include "ZephBPC/services/PurposeService.h"
#include "ZephBPC/services/ResellerService.h"

#include "platform/json/Json.h"
#include "platform/objectstore/FaultInjector.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every entity service wired as the container wires them, over the real repositories.
struct Services {
    Services();

    std::shared_ptr<zephbpc::MasterCustomAttributeService> masters;
    std::shared_ptr<zephbpc::DnsService> dns;
    std::shared_ptr<zephbpc::DefaultAccountService> accounts;
    std::shared_ptr<zephbpc::ResellerService> reseller;
    std::shared_ptr<zephbpc::DataCenterService> dataCenters;
    std::shared_ptr<zephbpc::ProtocolsService> protocols;
    std::shared_ptr<zephbpc::OvpnConfigService> ovpn;
    std::shared_ptr<zephbpc::CountryService> countries;
    std::shared_ptr<zephbpc::CityService> cities;
    std::shared_ptr<zephbpc::ChannelsService> channels;
    std::shared_ptr<zephbpc::PurposeService> purposes;
    std::shared_ptr<zephbpc::PackageService> packages;
    std::shared_ptr<zephbpc::GroupService> groups;
};

// A real database file holding a small stored inventory, fresh services, no pending update
// kinds and a fault injector:
//
//   protocols       UDP (port 1194), TCP (443), IKEV (500); DNS 1, 2, 3; data centres 10, 11, 12
//   masters         m1 "speed", m2 "load"
//   country AT      "Austria", rank 3; data centre 10; attribute m1 = "1"; protocol UDP;
//                   links at-udp-1 (UDP, DNS 1, api 5) and at-udp-2 (UDP, DNS 2, inactive)
//   city 100        "Vienna", AT; data centre 10; attribute m1; protocol UDP; links c100-udp-1,
//                   c100-udp-2 (inactive)
//   channel 7       "stream"; attribute m1; protocol UDP; links ch7-udp-1, ch7-udp-2 (inactive)
//   purpose 4       "gaming"; country AT; attribute m1; protocol UDP; links p4-udp-1,
//                   p4-udp-2 (inactive)
//   package basic   UDP; channel 7; AT; city 100; purpose 4; attribute m1
//   group g1        parent "g0"; UDP; channel 7; AT; city 100; purpose 4; package basic
//   configuration   v1 with link ov-udp (UDP, "old text")
//   default account alice (id acc-1); reseller 7 "uid-7"
//
// Every link has api_endpoint 5 and configuration version "c1".
class ServiceTest : public DatabaseTest {
public:
    using Kind = zephbpc::InventoryUpdateTypes;

    void SetUp() override;
    // Back to the stored inventory, fresh services, no kinds, no faults.
    void reset();

    // The n-th write transaction from now fails at its commit.
    void failWrite(int nth = 1) { faults->failAt(platform::objectstore::FaultPoint::Commit, nth); }
    std::vector<Kind> kinds() const { return zephbpc::pendingUpdateTypes().snapshot(); }

    // A document entry from its JSON text.
    template <class M> static M entry(const std::string& json) {
        return *M::fromJson(platform::json::parse(json));
    }

    // Stored records, found as the services find them.
    std::shared_ptr<zephbpc::Country> country(const std::string& code);
    std::shared_ptr<zephbpc::City> city(std::int64_t cityId);
    template <class T> std::vector<std::shared_ptr<T>> all() {
        return zephbpc::DatabaseHelper::get<T>();
    }
    // Stored links, by id.
    template <class T> std::shared_ptr<T> link(const std::string& id);

    // The master id of each attribute object, with its value and state: "m1=1", "m2=8 off".
    static std::vector<std::string>
    attributes(const std::vector<std::shared_ptr<zephbpc::CustomAttributeObjects>>& objects);

    // One row of a table of (stored state x flags): the entry, the write that fails (0: none)
    // and what the counters and the update kinds end as; `then` checks the stored state.
    struct Row {
        const char* name;
        std::string entry;
        int failAt = 0;
        int processed = 0;
        int failures = 0;
        std::vector<Kind> kinds = {};
        std::function<void()> then = {};
    };
    using Apply = std::function<void(const std::string& entry, int& processed, int& failures)>;
    // Runs each row on the stored inventory with fresh services.
    void run(const std::vector<Row>& rows, const Apply& apply);

    std::unique_ptr<Services> services;
};

template <class T> std::shared_ptr<T> ServiceTest::link(const std::string& id) {
    auto found = zephbpc::DatabaseHelper::get<T>(platform::objectstore::key("id") == id);
    return found.empty() ? nullptr : found.front();
}
