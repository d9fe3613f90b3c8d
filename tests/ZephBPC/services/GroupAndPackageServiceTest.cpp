/*
 * Applies group and package entries to their services and checks the stored records, the recorded
 * kinds and two counters, one for entries processed and one for failures. The first two tests hand
 * a table of cases to run(), together with a function that applies one entry; a case can carry a
 * check that looks at the store afterwards. The third test follows the member lists through an
 * update, where flags on the nested entries decide what is added or removed. The last one covers
 * the functions that pass a result or an error to a callback and needs no stored data.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"

using namespace zephbpc;
using testing::ElementsAre;

namespace {

// Groups and packages share one fixture because they are linked: deleting a package also changes
// the groups that list it, and the package test checks that.
class GroupAndPackageTest : public ServiceTest {
protected:
    std::shared_ptr<Groups> group(const std::string& id) { return GroupRepository().findGroup(id); }
    std::shared_ptr<Packages> package(const std::string& id) {
        return PackageRepository().findPackage(id);
    }
    // Separates a record without a name from a missing record, so a check can expect either.
    template <class R> static std::string nameOf(const std::shared_ptr<R>& record) {
        return record ? record->name.value_or("(none)") : "(not stored)";
    }

    // The members of a group or package: "P:UDP C:7 L:AT Y:100 U:4 K:basic".
    template <class R> static std::string members(const std::shared_ptr<R>& record) {
        std::string text;
        // The space goes before an item and is left out for the first, so the text has none at its
        // ends and can be compared as a whole.
        const auto add = [&](const std::string& item) { text += (text.empty() ? "" : " ") + item; };
        for (const auto& p : record->protocols)
            add("P:" + p->protocol.value_or(""));
        for (const auto& c : record->channels)
            add("C:" + std::to_string(c->channelId));
        for (const auto& c : record->countries)
            add("L:" + c->country.value_or(""));
        for (const auto& c : record->cities)
            add("Y:" + std::to_string(c->cityId));
        for (const auto& p : record->purposes)
            add("U:" + std::to_string(p->purposeId));
        // Decided at compile time: for Packages the loop is discarded, so that type needs no
        // packages member.
        if constexpr (std::is_same_v<R, Groups>)
            for (const auto& p : record->packages)
                add("K:" + p->packageId);
        return text;
    }
};

// Groups and packages count every entry that reached its final write, whatever its outcome,
// and record their kind only for a delete. g1 and basic are stored; g2 and pro are not.
TEST_F(GroupAndPackageTest, GroupFlagsAgainstTheStoredState) {
    const Kind kind = Kind::ZephGroups;
    // Builds a check for later. The id and name are copied into it, because they are parameters of
    // this call and references to them would dangle by the time the check runs.
    const auto named = [this](std::string id, std::string name) {
        return [this, id, name] { EXPECT_EQ(nameOf(group(id)), name); };
    };
    // After the JSON come the write that is to fail (0 for none), the processed count, the failure
    // count, the kinds and the check. Unlike for a country, deleted wins over updated here. An
    // entry that does not fit the stored state, such as added for a stored id, counts as neither
    // processed nor failed, while a failed save or delete counts as both.
    run(
        {
            {"no flag", R"({"id": "g1", "name": "X"})", 0, 0, 0, {}, named("g1", "Group")},
            {"added",
             R"({"id": "g2", "name": "Two", "added": true,
                          "countries": [{"country": "at", "deleted": true}, {"country": "XX"}],
                          "packages": [{"id": "basic"}, {"id": "basic"}], "cities": [{"id": 100}],
                          "protocols": [{"protocol": "tcp"}], "channels": [{"id": 7}],
                          "purposes": [{"id": 4}]})",
             0,
             1,
             0,
             {},
             [this] {
                 // An added group ignores the flags of its members, so AT is listed despite its
                 // deleted flag. The unknown country XX is dropped, and basic appears twice
                 // because it was sent twice.
                 EXPECT_EQ(members(group("g2")), "P:TCP C:7 L:AT Y:100 U:4 K:basic K:basic");
                 EXPECT_EQ(group("g2")->parent_group_id, "");
             }},
            {"added without id: the empty id",
             R"({"added": true})",
             0,
             1,
             0,
             {},
             named("", "(none)")},
            {"added for a stored id",
             R"({"id": "g1", "name": "X", "added": true})",
             0,
             0,
             0,
             {},
             named("g1", "Group")},
            {"added, the save fails",
             R"({"id": "g2", "added": true})",
             1,
             1,
             1,
             {},
             named("g2", "(not stored)")},
            {"updated",
             R"({"id": "g1", "name": "One", "updated": true})",
             0,
             1,
             0,
             {},
             [this] {
                 EXPECT_EQ(nameOf(group("g1")), "One");
                 // Not sent, and written as empty text by the update too.
                 EXPECT_EQ(group("g1")->parent_group_id, "");
             }},
            {"updated, not stored", R"({"id": "g2", "updated": true})", 0, 0, 0, {}},
            {"updated, the save fails",
             R"({"id": "g1", "name": "One", "updated": true})",
             1,
             1,
             1,
             {},
             named("g1", "Group")},
            {"updated and deleted: deleted",
             R"({"id": "g1", "name": "One", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {kind},
             named("g1", "(not stored)")},
            {"deleted",
             R"({"id": "g1", "deleted": true})",
             0,
             1,
             0,
             {kind},
             named("g1", "(not stored)")},
            {"deleted, not stored", R"({"id": "g2", "deleted": true})", 0, 0, 0, {}},
            {"deleted, the delete fails",
             R"({"id": "g1", "deleted": true})",
             1,
             1,
             1,
             {},
             named("g1", "Group")},
        },
        [this](const std::string& json, int& processed, int& failures) {
            // The service raises the counters through the references, which lets one pair of
            // counters run over several entries.
            services->groups->applyGroup(entry<GroupsModel>(json), processed, failures);
        });
}

TEST_F(GroupAndPackageTest, PackageFlagsAgainstTheStoredState) {
    const Kind kind = Kind::ZephPackages;
    const auto named = [this](std::string id, std::string name) {
        return [this, id, name] { EXPECT_EQ(nameOf(package(id)), name); };
    };
    // Same columns and flag rules as for groups. In the last row the attribute write fails and
    // counts as a failure, but the package's own save still succeeds and the name becomes B.
    run(
        {
            {"no flag", R"({"id": "basic", "name": "X"})", 0, 0, 0, {}, named("basic", "Basic")},
            {"added",
             R"({"id": "pro", "added": true, "bandwidth": 5,
                          "countries": [{"country": "AT", "deleted": true}],
                          "protocols": [{"protocol": "ikev"}, {"protocol": "NOPE"}],
                          "purposes": [{"id": 4}, {"id": 9}]})",
             0,
             1,
             0,
             {},
             [this] {
                 auto pro = package("pro");
                 // Protocol NOPE and purpose 9 are not stored and are left out; neither counts as
                 // a failure.
                 EXPECT_EQ(members(pro), "P:IKEV L:AT U:4");
                 // A missing name stays null, whereas a missing multi_login is stored as empty
                 // text, so the two need different expectations.
                 EXPECT_EQ(pro->name, std::nullopt);
                 EXPECT_EQ(pro->multi_login, "");
                 EXPECT_EQ(pro->bandwidth, 5);
             }},
            {"added for a stored id",
             R"({"id": "basic", "name": "X", "added": true})",
             0,
             0,
             0,
             {},
             named("basic", "Basic")},
            {"added, the save fails",
             R"({"id": "pro", "added": true})",
             1,
             1,
             1,
             {},
             named("pro", "(not stored)")},
            {"updated",
             R"({"id": "basic", "updated": true, "session_limit": "3"})",
             0,
             1,
             0,
             {},
             [this] {
                 // The entry sends no name and the stored "Basic" is lost: an update writes the
                 // package's own fields as a whole, so an entry has to carry all values that are
                 // to stay.
                 EXPECT_EQ(nameOf(package("basic")), "(none)");
                 EXPECT_EQ(package("basic")->session_limit, "3");
             }},
            {"updated, not stored", R"({"id": "pro", "updated": true})", 0, 0, 0, {}},
            {"updated, the save fails",
             R"({"id": "basic", "name": "X", "updated": true})",
             1,
             1,
             1,
             {},
             named("basic", "Basic")},
            {"updated and deleted: deleted",
             R"({"id": "basic", "updated": true, "deleted": true})",
             0,
             1,
             0,
             {kind},
             named("basic", "(not stored)")},
            {"deleted",
             R"({"id": "basic", "deleted": true})",
             0,
             1,
             0,
             {kind},
             [this] {
                 EXPECT_EQ(nameOf(package("basic")), "(not stored)");
                 // The other members of the group are untouched; no K: item is left once basic is
                 // gone.
                 EXPECT_EQ(members(group("g1")), "P:UDP C:7 L:AT Y:100 U:4");
             }},
            {"deleted, the delete fails",
             R"({"id": "basic", "deleted": true})",
             1,
             1,
             1,
             {},
             named("basic", "Basic")},
            {"updated, an attribute write fails and the rest goes on",
             R"({"id": "basic", "name": "B", "updated": true,
                 "custom_attributes": [{"id": "m1", "value": 3, "updated": true}]})",
             1,
             1,
             1,
             {},
             named("basic", "B")},
        },
        [this](const std::string& json, int& processed, int& failures) {
            services->packages->applyPackage(entry<PackagesModel>(json), processed, failures);
        });
}

// Nested flags are compared with the list as stored before the update, not with the list as
// changed by earlier entries.
TEST_F(GroupAndPackageTest, MembersOfAChangedGroupOrPackage) {
    // Shared by both calls below, so the final count of 2 is one for the group and one for the
    // package.
    int processed = 0;
    int failures = 0;
    // Checks read the stored group: two added entries for an unlisted record both append it.
    services->groups->applyGroup(entry<GroupsModel>(R"({"id": "g1", "updated": true,
        "countries": [{"country": "at", "deleted": true}, {"country": "AT", "added": true}],
        "cities": [{"id": 100, "added": true}, {"id": 999, "added": true}],
        "channels": [{"id": 7, "updated": true}],
        "protocols": [{"protocol": "TCP", "added": true}, {"protocol": "tcp", "added": true},
                      {"protocol": "ikev", "deleted": true}],
        "purposes": [{"id": 4, "added": true, "deleted": true}],
        "packages": [{"id": "basic", "added": true}]})"),
                                 processed, failures);
    // AT is removed, and its added entry does nothing because the stored group still lists it. TCP
    // is unlisted there, so both of its entries append it. Purpose 4 has added and deleted set and
    // is removed. City 999 is unknown, channel 7 is merely updated and IKEV was never listed, so
    // these change nothing.
    EXPECT_EQ(members(group("g1")), "P:UDP P:TCP P:TCP C:7 Y:100 K:basic");

    services->packages->applyPackage(entry<PackagesModel>(R"({"id": "basic", "updated": true,
        "channels": [{"id": 7, "deleted": true}, {"id": 7, "added": true}],
        "cities": [{"id": 100, "added": true}],
        "protocols": [{"protocol": "udp", "deleted": true}, {"protocol": "IKEV", "added": true}]})"),
                                     processed, failures);
    // Channel 7 goes the way of AT above: the deletion removes it and the added entry is skipped,
    // because the stored package still lists it. UDP is removed and IKEV is appended.
    EXPECT_EQ(members(package("basic")), "P:IKEV L:AT Y:100 U:4");
    EXPECT_EQ(processed, 2);
    // Unknown ids such as city 999 are skipped and do not count as failures.
    EXPECT_EQ(failures, 0);
}

TEST_F(GroupAndPackageTest, TheAdaptersPassResultsAndWrapErrors) {
    auto readError = std::make_shared<BaseException>(77301, repositoryExceptionDomain);
    int calls = 0;
    // An empty list is a valid answer here and is passed on without an error, whereas the country
    // adapter turns an empty list into 7301.
    GroupService::forwardResult(std::optional(std::vector<std::shared_ptr<zephcore::ZephGroups>>{}),
                                nullptr, [&](auto list, ZephExceptionPtr error) {
                                    ++calls;
                                    EXPECT_TRUE(list && list->empty());
                                    EXPECT_FALSE(error);
                                });
    // The package is withheld when a read error comes with it, and the callback gets a 7301 error
    // that wraps the one from the read.
    PackageService::forwardResult(std::make_shared<zephcore::ZephPackages>(), readError,
                                  [&](auto package, ZephExceptionPtr error) {
                                      ++calls;
                                      EXPECT_FALSE(package);
                                      EXPECT_EQ(error->errorCode, 7301);
                                      EXPECT_EQ(error->innerBaseException(), readError);
                                  });
    // One call for each adapter; without this count a callback that never ran would go unnoticed,
    // as its expectations would not be checked.
    EXPECT_EQ(calls, 2);
}

} // namespace
