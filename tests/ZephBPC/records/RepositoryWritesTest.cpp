/*
 * Checks how the repositories behave when a write succeeds, when it fails, and when there is no
 * usable database at all. Inserts and deletes are table driven: a row holds the call, the update
 * kind it should record and a lookup that tells whether the record is there. The tests run a row
 * first with a fault armed and then again without one, so the same call shows both the rolled-back
 * and the committed result. Update kinds gather in the shared pending list, which therefore has to
 * be cleared before a row starts. The last test exercises that list type by itself, with several
 * threads appending while another drains it.
 */
#include "tests/ZephBPC/records/InventoryFixture.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/models/RepoTimestamp.h"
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
#include "ZephBPC/records/repositories/TimestampRepository.h"

#include "frameworks/ZephCore/ZephCountry.h"

#include <filesystem>
#include <thread>

using namespace zephbpc;
namespace os = platform::objectstore;
using testing::ElementsAre;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using Kind = InventoryUpdateTypes;

namespace {

// Builds a record in one expression so that it can sit inside a table row: the object is
// default-made, `fill` sets just the fields that matter, and the rest keep their defaults. T has
// to be named by the caller, since only the type of the lambda can be deduced.
template <class T, class F> std::shared_ptr<T> record(F fill) {
    auto r = std::make_shared<T>();
    fill(*r);
    return r;
}

// One insert case. `kind` is the error the completion should receive when the commit fails.
struct InsertRow {
    const char* name;
    std::function<void(const DatabaseCompletion&)> insert;
    DatabaseError kind;
    // Empty means that a successful insert must leave the pending list empty, which is checked as
    // strictly as a kind being present.
    std::optional<Kind> update;
    // Has to be false before the row's insert has committed, so a row needs a key that the fixture
    // does not already hold.
    std::function<bool()> stored;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its lambdas capture nothing and make a new repository per call; what one call
// writes is visible to the next only through the database behind them.
const std::vector<InsertRow>& insertRows() {
    static const std::vector<InsertRow> rows = {
        {"country",
         [](auto& c) {
             // Inserted as "AT" but looked up as "at", so the row also covers a lookup that
             // ignores case.
             CountryRepository().insertCountry(
                 record<Country>([](Country& r) { r.country = "AT"; }), c);
         },
         DatabaseError::Country, Kind::ZephCountry,
         [] { return CountryRepository().getCountryRecord("at") != nullptr; }},
        {"city",
         [](auto& c) {
             CityRepository().insertCity(record<City>([](City& r) { r.cityId = 55; }), c);
         },
         DatabaseError::City, Kind::ZephCity,
         [] { return CityRepository().getCityRecord(55) != nullptr; }},
        {"channels (two records, one kind)",
         [](auto& c) {
             // The lookup asks for 56, the second record, to show that the whole list was stored.
             // The loop then expects exactly one ZephChannel entry, so the kind is recorded per
             // call and not per record.
             ChannelsRepository().insertChannels(
                 {record<Channels>([](Channels& r) { r.channelId = 55; }),
                  record<Channels>([](Channels& r) { r.channelId = 56; })},
                 c);
         },
         DatabaseError::Channel, Kind::ZephChannel,
         [] { return ChannelsRepository().findChannel(56) != nullptr; }},
        {"protocols",
         [](auto& c) {
             // Upper case going in and lower case in the lookup, as with the country code above.
             ProtocolsRepository().insertProtocols(
                 {record<Protocols>([](Protocols& r) { r.protocol = "WIREGUARD"; })}, c);
         },
         DatabaseError::Protocols, Kind::ZephProtocol,
         [] { return ProtocolsRepository().findProtocol("wireguard") != nullptr; }},
        {"purposes",
         [](auto& c) {
             PurposeRepository().insertPurposes(
                 {record<Purposes>([](Purposes& r) { r.purposeId = 55; })}, c);
         },
         DatabaseError::Purpose, std::nullopt,
         [] { return PurposeRepository().findPurpose(55) != nullptr; }},
        {"dns",
         [](auto& c) { DnsRepository().insertDns({record<Dns>([](Dns& r) { r.dnsid = 55; })}, c); },
         DatabaseError::DNS, std::nullopt, [] { return DnsRepository().findDns(55) != nullptr; }},
        {"data centres",
         [](auto& c) {
             DataCenterRepository().insertDataCenters(
                 {record<Datacenters>([](Datacenters& r) { r.dataCenterId = 55; })}, c);
         },
         DatabaseError::DataCenter, std::nullopt,
         [] { return DataCenterRepository().findDataCenter(55) != nullptr; }},
        {"time stamp",
         [](auto& c) {
             // This row counts records instead of looking one up. It relies on the fixture holding
             // one time stamp: the count stays at 1 after the failed insert and reaches 2 after
             // the good one. Adding a time stamp to the fixture would break it.
             TimestampRepository().insertTimestamp(
                 record<RepoTimestamp>([](RepoTimestamp& r) { r.localTimeStamp = 55; }), c);
         },
         DatabaseError::Timestamp, std::nullopt,
         [] { return DatabaseHelper::get<RepoTimestamp>().size() == 2; }},
        {"default account",
         [](auto& c) {
             // The record gets the id "d9" but is found through its user name, so both fields must
             // be set.
             DefaultAccountRepository().insertDefaultAccount(
                 record<DefaultAccount>(
                     [](DefaultAccount& r) { r.id = "d9", r.vpn_username = "eve"; }),
                 c);
         },
         DatabaseError::DefaultAccount, std::nullopt,
         [] { return DefaultAccountRepository().findDefaultAccount("eve") != nullptr; }},
        {"master attribute",
         [](auto& c) {
             MasterCustomAttributeRepository().insertMasterCustomAttribute(
                 record<MasterCustomAttributes>([](MasterCustomAttributes& r) { r.id = "a9"; }), c);
         },
         DatabaseError::CustomAttributes, std::nullopt,
         [] {
             return MasterCustomAttributeRepository().findMasterCustomAttribute("a9") != nullptr;
         }},
        {"OpenVPN configuration",
         [](auto& c) {
             OvpnConfigRepository().insertOvpnConfiguration(
                 record<OvpnConfiguration>(
                     [](OvpnConfiguration& r) { r.configuration_version = "v9"; }),
                 c);
         },
         DatabaseError::OVPNConfiguration, std::nullopt,
         [] { return OvpnConfigRepository().getOvpnConfiguration("v9") != nullptr; }},
    };
    return rows;
}

class RepositoryWrites : public InventoryTest {};

// Runs each row twice against the same database. For "city" the first pass must yield one City
// error, no record 55 and no kind; the second must yield one empty error, the record and a single
// ZephCity. Records from earlier rows stay stored, which is harmless because each row inserts a
// different type.
TEST_F(RepositoryWrites, InsertsCompleteOnceAfterTheCommitAndRecordTheirKindOnlyThen) {
    for (const InsertRow& row : insertRows()) {
        // The assertions below are shared by all rows, so the row name is what identifies a
        // failing case in the output.
        SCOPED_TRACE(row.name);
        // Without this, a kind recorded by the previous row would still be listed and the
        // emptiness check after the failed commit would not hold.
        pendingUpdateTypes().clear();
        std::vector<std::optional<DatabaseError>> outcomes;
        auto completion = [&](std::optional<DatabaseError> error) { outcomes.push_back(error); };

        // Failing at the commit, rather than at the write, lets the insert do its work first, so
        // the checks below show that this work is discarded. The fault is used up by one failure:
        // the second insert runs without disarming anything.
        faults->failAt(os::FaultPoint::Commit);
        CaptureStdout();
        row.insert(completion);
        EXPECT_THAT(GetCapturedStdout(), testing::HasSubstr("Inventory insertion failed"));
        // Matching the whole list checks the error and the number of calls together; a completion
        // that ran twice, or not at all, would fail here. It is read straight after the call, so
        // the completion has to run before the insert returns.
        EXPECT_THAT(outcomes, ElementsAre(row.kind));
        EXPECT_FALSE(row.stored());
        EXPECT_TRUE(pendingUpdateTypes().snapshot().empty());

        // Drops the first outcome so that the list again stands for a single call.
        outcomes.clear();
        row.insert(completion);
        EXPECT_THAT(outcomes, ElementsAre(std::nullopt));
        EXPECT_TRUE(row.stored());
        if (row.update)
            EXPECT_THAT(pendingUpdateTypes().snapshot(), ElementsAre(*row.update));
        else
            EXPECT_TRUE(pendingUpdateTypes().snapshot().empty());
    }
}

// With no completion to receive the error, the printed message is the only sign of the failure
// that the caller gets.
TEST_F(RepositoryWrites, AFailedDataCentreInsertIsReportedEvenWithoutACompletion) {
    faults->failAt(os::FaultPoint::Write);
    CaptureStdout();
    DataCenterRepository().insertDataCenters(
        {record<Datacenters>([](Datacenters& r) { r.dataCenterId = 55; })});
    EXPECT_THAT(GetCapturedStdout(), testing::HasSubstr("Inventory insertion failed"));

    int calls = 0;
    // The empty list must still reach the completion. The counter outside the lambda is needed
    // because the check inside it would pass unnoticed if the lambda were not called.
    DnsRepository().insertDns({}, [&](std::optional<DatabaseError> error) {
        ++calls;
        EXPECT_EQ(error, std::nullopt); // an empty insert commits an empty transaction
    });
    EXPECT_EQ(calls, 1);
}

// Deletes report through their return value instead of a completion, so a row needs no error kind.
// Six of the types record an update kind and the other six record none.
TEST_F(RepositoryWrites, DeletesRecordTheirKindAfterTheCommitAndPrintFailures) {
    struct DeleteRow {
        const char* name;
        std::function<bool()> remove;
        std::optional<Kind> update;
        // The reverse of `stored` above: true once the lookup finds nothing.
        std::function<bool()> gone;
    };
    // The lookups sit inside the lambdas, so they run when the row is reached and again for its
    // second attempt. Their results are dereferenced without a check, so the fixture must hold
    // each of these records, and no earlier row may remove one that a later row needs.
    const std::vector<DeleteRow> rows = {
        {"country",
         [] {
             return CountryRepository().deleteCountry(*CountryRepository().getCountryRecord("FR"));
         },
         Kind::ZephCountry, [] { return !CountryRepository().getCountryRecord("FR"); }},
        {"city", [] { return CityRepository().deleteCity(*CityRepository().getCityRecord(201)); },
         Kind::ZephCity, [] { return !CityRepository().getCityRecord(201); }},
        {"channel",
         [] { return ChannelsRepository().deleteChannel(*ChannelsRepository().findChannel(2)); },
         Kind::ZephChannel, [] { return !ChannelsRepository().findChannel(2); }},
        {"group", [] { return GroupRepository().deleteGroup(*GroupRepository().findGroup("g2")); },
         Kind::ZephGroups, [] { return !GroupRepository().findGroup("g2"); }},
        {"package",
         [] { return PackageRepository().deletePackage(*PackageRepository().findPackage("old")); },
         Kind::ZephPackages, [] { return !PackageRepository().findPackage("old"); }},
        {"protocol",
         [] {
             return ProtocolsRepository().deleteProtocol(
                 *ProtocolsRepository().findProtocol("ikev"));
         },
         Kind::ZephProtocol, [] { return !ProtocolsRepository().findProtocol("ikev"); }},
        {"purpose",
         [] { return PurposeRepository().deletePurpose(*PurposeRepository().findPurpose(7)); },
         std::nullopt, [] { return !PurposeRepository().findPurpose(7); }},
        {"dns", [] { return DnsRepository().deleteDns(*DnsRepository().findDns(2)); }, std::nullopt,
         [] { return !DnsRepository().findDns(2); }},
        {"data centre",
         [] {
             return DataCenterRepository().deleteDataCenter(
                 *DataCenterRepository().findDataCenter(9));
         },
         std::nullopt, [] { return !DataCenterRepository().findDataCenter(9); }},
        {"OpenVPN configuration",
         [] {
             return OvpnConfigRepository().deleteOvpnConfiguration(
                 *OvpnConfigRepository().getOvpnConfiguration("v2"));
         },
         std::nullopt, [] { return !OvpnConfigRepository().getOvpnConfiguration("v2"); }},
        {"master attribute",
         [] {
             return MasterCustomAttributeRepository().deleteMasterCustomAttribute(
                 *MasterCustomAttributeRepository().findMasterCustomAttribute("ports"));
         },
         std::nullopt,
         [] { return !MasterCustomAttributeRepository().findMasterCustomAttribute("ports"); }},
        {"default account",
         [] {
             return DefaultAccountRepository().deleteDefaultAccount(
                 *DefaultAccountRepository().findDefaultAccount("alice"));
         },
         std::nullopt, [] { return !DefaultAccountRepository().findDefaultAccount("alice"); }},
    };
    for (const DeleteRow& row : rows) {
        SCOPED_TRACE(row.name);
        pendingUpdateTypes().clear();
        // Armed again for each row, since one failed write uses it up.
        faults->failAt(os::FaultPoint::Write);
        CaptureStdout();
        EXPECT_FALSE(row.remove());
        EXPECT_THAT(GetCapturedStdout(), testing::HasSubstr("Inventory delete failed"));
        // After the refused delete the record must still be found; the second attempt depends on
        // that, because it looks the record up anew before deleting it.
        EXPECT_FALSE(row.gone());
        EXPECT_TRUE(pendingUpdateTypes().snapshot().empty());

        EXPECT_TRUE(row.remove());
        EXPECT_TRUE(row.gone());
        if (row.update)
            EXPECT_THAT(pendingUpdateTypes().snapshot(), ElementsAre(*row.update));
        else
            EXPECT_TRUE(pendingUpdateTypes().snapshot().empty());
    }
    // The deleted account's password left the keychain with it.
    EXPECT_EQ(testsupport::testKeychain()->get("ZephBPC.DefaultAccount", "d1"), std::nullopt);
}

// Uses plain TEST because the usual fixture would supply a working database. Calls with a
// completion must pass on their error once, while direct lookups have no way to report one and
// answer null or an empty list.
TEST(RepositoriesWithoutADatabase, AnswerNothingOrTheirFailureOnce) {
    testsupport::TempDir dir("zephbpc-broken");
    std::filesystem::create_directories(dir / "default.realm"); // a folder: it never opens
    // Forgets whatever an earlier test configured, so that the settings on the next line take
    // effect.
    DatabaseHelper::resetForTesting();
    DatabaseHelper::configure({dir.path(), nullptr, nullptr});
    CaptureStdout();
    int calls = 0;
    // A failed read hands over no list at all, not an empty one, which lets the caller tell "no
    // countries" from "could not read".
    CountryRepository().getCountries([&](auto countries, BaseExceptionPtr error) {
        ++calls;
        EXPECT_EQ(countries, std::nullopt);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode, 77310);
    });
    CountryRepository().insertCountry(std::make_shared<Country>(), [&](auto error) {
        ++calls;
        EXPECT_EQ(error, DatabaseError::Country);
    });
    EXPECT_EQ(CountryRepository().getCountryRecord("DE"), nullptr);
    EXPECT_TRUE(CountryRepository().getCityRecords("DE").empty());
    // Ends the capture begun above and drops the text. Google Test allows one stdout capture at a
    // time, so leaving it open would break the next test that starts one.
    GetCapturedStdout();
    EXPECT_EQ(calls, 2);
    // Opening must not clear the way by deleting or replacing what occupies the database path.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "default.realm")) << "left as it was";
    // Keeps later tests from inheriting this broken configuration.
    DatabaseHelper::resetForTesting();
}

// Four threads append 500 entries each while this thread keeps emptying the list. The sizes taken
// must add up to 4 x 500 = 2000: a lost append would lower the sum and an entry handed out twice
// would raise it.
TEST(PendingUpdateTypes, AppendsFromManyThreadsAreAllKept) {
    PendingUpdateTypes list;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&list, t] {
            // The remainder is 0 to 5, so adding 1 keeps the value within 1 to 6. With t = 3 and i
            // = 4, 7 % 6 + 1 gives 2.
            for (int i = 0; i < 500; ++i)
                list.append(static_cast<Kind>(1 + (t + i) % 6));
        });
    // These early drains overlap with the writers, so how much each one takes varies from run to
    // run; only the final sum is fixed.
    std::size_t taken = 0;
    for (int i = 0; i < 50; ++i)
        taken += list.takeAll().size();
    // Joining has to come before the last drain, or entries appended after it would be missing
    // from the sum. It also ensures that no thread still uses `list` when it goes out of scope.
    for (auto& writer : writers)
        writer.join();
    taken += list.takeAll().size();
    EXPECT_EQ(taken, 2000u);
    EXPECT_TRUE(list.snapshot().empty());
    // Covers the edges of the number-to-kind conversion: 6 is still a kind, while 0 and 7 fall
    // just outside and give no value.
    EXPECT_EQ(inventoryUpdateType(6), Kind::ZephProtocol);
    EXPECT_EQ(inventoryUpdateType(0), std::nullopt);
    EXPECT_EQ(inventoryUpdateType(7), std::nullopt);
}

} // namespace
