/*
 * Applies JSON entries to the DNS, data-centre, default-account, master-attribute and reseller
 * services and checks the stored records and counters. Most cases are rows for run(), which
 * restores the inventory before each one; steps after a table call reset() themselves. The
 * services differ in what they report: DNS, data centres and the reseller count failures, while
 * accounts and masters count processed entries. They also differ when an entry is both updated and
 * deleted: a data centre is kept, whereas DNS, accounts and masters are deleted.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Reseller.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

class SmallServicesTest : public ServiceTest {
protected:
    // The two fallback texts separate a DNS entry stored without a hostname from one that is not
    // there at all; dataCenterName() does the same for names.
    std::string hostOf(std::int64_t id) {
        auto stored = DnsRepository().findDns(id);
        return stored ? stored->hostname.value_or("(none)") : "(not stored)";
    }
    std::string dataCenterName(std::int64_t id) {
        auto stored = DataCenterRepository().findDataCenter(id);
        return stored ? stored->name.value_or("(none)") : "(not stored)";
    }
    // Returns null when there is no such account, which the rows use to check deletions and failed
    // inserts.
    std::shared_ptr<DefaultAccount> account(const std::string& name) {
        return DefaultAccountRepository().findDefaultAccount(name);
    }
    std::shared_ptr<MasterCustomAttributes> master(const std::string& id) {
        return MasterCustomAttributeRepository().findMasterCustomAttribute(id);
    }
};

// The DNS list counts one failure when fewer of its writes succeeded than it made.
TEST_F(SmallServicesTest, DnsFlagsAgainstTheStoredState) {
    // Builds a row's check. The inner lambda copies id and name because the outer call has
    // returned by the time run() invokes it.
    const auto host = [this](std::int64_t id, std::string name) {
        return [this, id, name] { EXPECT_EQ(hostOf(id), name); };
    };
    // No processed count is passed on, so that column stays 0. In the row with two entries the
    // first commit fails and DNS 5 is still written: one of two writes succeeded, which gives one
    // failure. An added entry for a stored id keeps nothing of the old record, so DNS 1 loses its
    // hostname.
    run(
        {
            {"no flag", R"([{"id": 1, "hostname": "x"}])", 0, 0, 0, {}, host(1, "dns1.example")},
            {"added",
             R"([{"id": 4, "hostname": "four", "added": true}])",
             0,
             0,
             0,
             {},
             host(4, "four")},
            {"added for a stored id replaces it",
             R"([{"id": 1, "type": "v6", "added": true}])",
             0,
             0,
             0,
             {},
             host(1, "(none)")},
            {"updated",
             R"([{"id": 2, "hostname": "two", "updated": true}])",
             0,
             0,
             0,
             {},
             host(2, "two")},
            {"updated and deleted: deleted",
             R"([{"id": 2, "updated": true, "deleted": true}])",
             0,
             0,
             0,
             {},
             host(2, "(not stored)")},
            {"deleted, not stored", R"([{"id": 9, "deleted": true}])", 0, 0, 0, {}},
            {"added, the insert fails",
             R"([{"id": 4, "added": true}, {"id": 5, "added": true}])",
             1,
             0,
             1,
             {},
             host(5, "(none)")},
            {"deleted, the delete fails",
             R"([{"id": 2, "deleted": true}])",
             1,
             0,
             1,
             {},
             host(2, "dns2.example")},
        },
        [this](const std::string& json, int&, int& failures) {
            // The service takes the list as it stands in an inventory document, so the row's array
            // is wrapped first: [{"id": 1}] becomes {"dns": [{"id": 1}]} and is parsed as a whole
            // inventory.
            auto list = entry<InventoryModel>(R"({"dns": )" + json + "}").dns;
            services->dns->applyDnsList(list, failures);
        });
    // The last row left its own state behind, so start again from the stored inventory.
    reset();
    int failures = 0;
    // A document without a DNS list is no error: the result is empty and the failure count stays
    // as it was.
    EXPECT_TRUE(services->dns->applyDnsList(std::nullopt, failures).empty());
    EXPECT_EQ(failures, 0);
}

// Data-centre failures are counted too.
TEST_F(SmallServicesTest, DataCentreFlagsAgainstTheStoredState) {
    const auto named = [this](std::int64_t id, std::string name) {
        return [this, id, name] { EXPECT_EQ(dataCenterName(id), name); };
    };
    // The processed column is 0 here as well. A failed write gives one failure and leaves the old
    // record whole, as data centre 10 keeps the name "dc10" in the last two rows. An update for an
    // id that is not stored neither creates a record nor counts as a failure.
    run(
        {
            {"no flag", R"({"id": 10, "name": "x"})", 0, 0, 0, {}, named(10, "dc10")},
            {"added",
             R"({"id": 13, "name": "dc13", "added": true,
                          "custom_attributes": [{"id": "m2", "value": 8}]})",
             0,
             0,
             0,
             {},
             [this] {
                 EXPECT_EQ(dataCenterName(13), "dc13");
                 // The number 8 in the JSON is stored as text, and m2 is found among the stored
                 // masters by its id.
                 EXPECT_THAT(
                     attributes(DataCenterRepository().findDataCenter(13)->custom_attributes),
                     ElementsAre("m2=8"));
             }},
            {"added for a stored id replaces it",
             R"({"id": 10, "hostname": "h", "added": true})",
             0,
             0,
             0,
             {},
             [this] {
                 // The entry has no name, so the stored one is lost: this is a replacement and not
                 // a merge.
                 EXPECT_EQ(dataCenterName(10), "(none)");
                 // AT still refers to data centre 10 and sees the new values, so the replacement
                 // does not break lists that hold the record.
                 EXPECT_EQ(country("AT")->dataCenters.at(0)->hostname, "h");
             }},
            {"added without id: id 0", R"({"added": true})", 0, 0, 0, {}, named(0, "(none)")},
            {"updated",
             R"({"id": 10, "name": "ten", "updated": true})",
             0,
             0,
             0,
             {},
             named(10, "ten")},
            {"updated and deleted: updated, kept",
             R"({"id": 10, "name": "ten", "updated": true, "deleted": true})",
             0,
             0,
             0,
             {},
             named(10, "ten")},
            {"updated, not stored", R"({"id": 99, "updated": true})", 0, 0, 0, {}},
            {"deleted: leaves the lists that held it",
             R"({"id": 10, "deleted": true})",
             0,
             0,
             0,
             {},
             [this] {
                 EXPECT_EQ(dataCenterName(10), "(not stored)");
                 // The country stays, but its list no longer holds the deleted data centre.
                 EXPECT_TRUE(country("AT")->dataCenters.empty());
             }},
            {"added, the insert fails",
             R"({"id": 13, "added": true})",
             1,
             0,
             1,
             {},
             named(13, "(not stored)")},
            {"updated, the insert fails",
             R"({"id": 10, "name": "ten", "updated": true})",
             1,
             0,
             1,
             {},
             named(10, "dc10")},
            {"deleted, the delete fails",
             R"({"id": 10, "deleted": true})",
             1,
             0,
             1,
             {},
             named(10, "dc10")},
        },
        [this](const std::string& json, int&, int& failures) {
            services->dataCenters->applyDataCenter(entry<DatacentersModel>(json), failures);
        });
}

TEST_F(SmallServicesTest, DefaultAccountFlagsAgainstTheStoredState) {
    // Accounts are matched by vpn_username, as the entries carry no id. A failed write is visible
    // only through processed staying 0, since the service is given no failure counter; the
    // failures column is therefore 0 even where failAt is 1.
    run(
        {
            {"no flag",
             R"({"vpn_username": "alice", "vpn_password": "x"})",
             0,
             0,
             0,
             {},
             [this] { EXPECT_EQ(account("alice")->vpn_password, "secret"); }},
            {"added",
             R"({"vpn_username": "bob", "added": true})",
             0,
             1,
             0,
             {},
             [this] {
                 auto bob = account("bob");
                 // The entry brings no id, so the service makes one; its value differs from run to
                 // run and only the length can be checked.
                 EXPECT_EQ(bob->id->size(), 36u);
                 // A password missing from the entry is stored as empty text, not as an absent
                 // value.
                 EXPECT_EQ(bob->vpn_password, "");
                 EXPECT_TRUE(bob->active);
             }},
            {"added for a stored name updates it and keeps its id",
             R"({"vpn_username": "alice", "vpn_password": "new", "added": true})",
             0,
             1,
             0,
             {},
             [this] {
                 // The existing record is changed in place: a second record for alice would have a
                 // new id.
                 EXPECT_EQ(account("alice")->id, "acc-1");
                 EXPECT_EQ(account("alice")->vpn_password, "new");
             }},
            {"updated",
             R"({"vpn_username": "alice", "vpn_password": "new", "updated": true})",
             0,
             1,
             0,
             {},
             [this] { EXPECT_EQ(account("alice")->vpn_password, "new"); }},
            {"updated, not stored", R"({"vpn_username": "bob", "updated": true})", 0, 0, 0, {}},
            {"updated and deleted: deleted",
             R"({"vpn_username": "alice", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {},
             [this] { EXPECT_FALSE(account("alice")); }},
            {"added, the insert fails",
             R"({"vpn_username": "bob", "added": true})",
             1,
             0,
             0,
             {},
             [this] { EXPECT_FALSE(account("bob")); }},
            {"updated, the write fails",
             R"({"vpn_username": "alice", "vpn_password": "new", "updated": true})",
             1,
             0,
             0,
             {},
             [this] { EXPECT_EQ(account("alice")->vpn_password, "secret"); }},
            {"deleted, the delete fails",
             R"({"vpn_username": "alice", "deleted": true})",
             1,
             0,
             0,
             {},
             [this] { EXPECT_TRUE(account("alice")); }},
        },
        [this](const std::string& json, int& processed, int&) {
            services->accounts->applyDefaultAccount(entry<DefaultAccountModel>(json), processed);
        });
}

TEST_F(SmallServicesTest, MasterAttributeFlagsAgainstTheStoredState) {
    // As with accounts, a failed write leaves processed at 0 and is not counted as a failure. Rows
    // that delete use m2, which no record of the inventory refers to.
    run(
        {
            {"no flag",
             R"({"id": "m1", "attribute": "x"})",
             0,
             0,
             0,
             {},
             [this] { EXPECT_EQ(master("m1")->attribute, "speed"); }},
            {"added",
             R"({"id": "m3", "attribute": "size", "added": true})",
             0,
             1,
             0,
             {},
             [this] {
                 EXPECT_EQ(master("m3")->attribute, "size");
                 // A type missing from the entry becomes empty text.
                 EXPECT_EQ(master("m3")->datatype, "");
             }},
            {"added for a stored id updates it",
             R"({"id": "m1", "type": "int", "added": true})",
             0,
             1,
             0,
             {},
             [this] {
                 // The update writes all fields, also those the entry lacks: "speed" is
                 // overwritten with empty text while the type is set to "int".
                 EXPECT_EQ(master("m1")->attribute, "");
                 EXPECT_EQ(master("m1")->datatype, "int");
                 EXPECT_TRUE(master("m1")->active);
             }},
            {"updated",
             R"({"id": "m1", "attribute": "pace", "updated": true})",
             0,
             1,
             0,
             {},
             [this] { EXPECT_EQ(master("m1")->attribute, "pace"); }},
            {"updated, not stored", R"({"id": "m9", "updated": true})", 0, 0, 0, {}},
            {"updated and deleted: deleted",
             R"({"id": "m2", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {},
             [this] { EXPECT_FALSE(master("m2")); }},
            {"added, the insert fails",
             R"({"id": "m3", "added": true})",
             1,
             0,
             0,
             {},
             [this] { EXPECT_FALSE(master("m3")); }},
            {"updated, the write fails",
             R"({"id": "m1", "attribute": "x", "updated": true})",
             1,
             0,
             0,
             {},
             [this] { EXPECT_EQ(master("m1")->attribute, "speed"); }},
            {"deleted, the delete fails",
             R"({"id": "m2", "deleted": true})",
             1,
             0,
             0,
             {},
             [this] { EXPECT_TRUE(master("m2")); }},
        },
        [this](const std::string& json, int& processed, int&) {
            services->masters->applyMasterCustomAttribute(entry<MasterCustomAttributesModel>(json),
                                                          processed);
        });
}

// One reseller is kept: an update replaces it, and so does the refresh's save.
TEST_F(SmallServicesTest, TheResellerIsReplacedOnlyByAnUpdatedEntry) {
    // Lists every stored reseller as "id:uid", so a comparison shows both the values and that
    // there is exactly one. The rows capture this lambda by reference, which holds because run()
    // returns before the test ends.
    const auto resellers = [this] {
        std::vector<std::string> found;
        for (const auto& r : all<Reseller>())
            found.push_back(std::to_string(r->resellerId) + ":" + r->resellerUId);
        return found;
    };
    // Without the updated flag an entry is ignored. With it, missing values are stored as 0 and
    // empty text, giving "0:". A failed write keeps reseller 7 and counts one failure.
    run(
        {
            {"absent", "", 0, 0, 0, {}, [&] { EXPECT_THAT(resellers(), ElementsAre("7:uid-7")); }},
            {"not updated",
             R"({"id": 9, "Uid": "uid-9"})",
             0,
             0,
             0,
             {},
             [&] { EXPECT_THAT(resellers(), ElementsAre("7:uid-7")); }},
            {"updated",
             R"({"id": 9, "Uid": "uid-9", "updated": true})",
             0,
             0,
             0,
             {},
             [&] { EXPECT_THAT(resellers(), ElementsAre("9:uid-9")); }},
            {"updated without values",
             R"({"updated": true})",
             0,
             0,
             0,
             {},
             [&] { EXPECT_THAT(resellers(), ElementsAre("0:")); }},
            {"updated, the write fails",
             R"({"id": 9, "updated": true})",
             1,
             0,
             1,
             {},
             [&] { EXPECT_THAT(resellers(), ElementsAre("7:uid-7")); }},
        },
        [this](const std::string& json, int&, int& failures) {
            std::shared_ptr<ResellerModel> model;
            // An empty row text stands for a document without a reseller; the model then stays
            // null and nothing is parsed.
            if (!json.empty())
                model = ResellerModel::fromJson(platform::json::parse(json));
            services->reseller->applyReseller(model, failures);
        });

    reset();
    // Creates a state the inventory does not offer, a database without a reseller. The write
    // returns no error on success, hence the comparison with nullopt.
    ASSERT_TRUE(database().write([](DatabaseTransaction& tx) {
        tx.removeAll(Reseller::descriptor());
    }) == std::nullopt);
    int failures = 0;
    services->reseller->applyReseller(
        ResellerModel::fromJson(platform::json::parse(R"({"id": 9, "updated": true})")), failures);
    // An updated entry needs a stored reseller to replace: with none it counts as a failure and
    // does not insert one.
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(resellers().empty());

    // From here on the save is tested directly, with a record filled from a model instead of one
    // read from the database. Unlike the updated entry above, it also works while no reseller is
    // stored.
    auto record = std::make_shared<Reseller>();
    services->reseller->fillReseller(
        *record, *ResellerModel::fromJson(platform::json::parse(R"({"id": 11, "Uid": "u"})")));
    std::vector<std::optional<DatabaseError>> outcomes;
    // Hits the first of the three saves only; the fault is used up by then and the next save goes
    // through.
    failWrite();
    services->reseller->saveReseller(record, [&](auto outcome) { outcomes.push_back(outcome); });
    // The same record can be saved again after a failure.
    services->reseller->saveReseller(record, [&](auto outcome) { outcomes.push_back(outcome); });
    // Changing the id checks that a save replaces the stored reseller even when the ids differ,
    // instead of adding a second one.
    record->resellerId = 12;
    services->reseller->saveReseller(record, [&](auto outcome) { outcomes.push_back(outcome); });
    // The outcomes are read right after the calls, so each callback must have run by then, once
    // per save and in order: one error, then two successes.
    EXPECT_THAT(outcomes, ElementsAre(DatabaseError::Reseller, std::nullopt, std::nullopt));
    // Reseller 11 from the second save is gone, and only the last one remains.
    EXPECT_THAT(resellers(), ElementsAre("12:u"));
}

} // namespace
