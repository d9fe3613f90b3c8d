/*
 * Checks the stored messages of AppNotification: filling from documents, visibility by account and
 * application version, deletion, closing, text limits and the unseen count. Most tests store a
 * message through the fixture, which finds or inserts the row and fills it from a document, then
 * fetch it back with a predicate. Rows belong to the VPN user who is current when they are filled,
 * so the order of useAccount and store matters. Filling also sends a tracking event, which some
 * tests read as well.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "tests/app/cloud/CloudTestSupport.h"

#include <algorithm>

using namespace cloudtest;

namespace {

class MessageStoreTest : public CloudTest {
protected:
    void SetUp() override {
        // The base set-up comes first; the account must then be chosen before any message is
        // stored, because rows carry its name.
        CloudTest::SetUp();
        useAccount("alice");
    }

    // Stores the message as the listener does: find or insert, then fill.
    AppNotification store(const std::string& id, DocumentData fields = {}) {
        // Nothing is saved here, so a test that needs the row to survive a rollback must call
        // saveContext itself.
        auto row = AppNotification::findOrInsert(id);
        row.fillFromDocument(document("nc_mac/" + id, std::move(fields)));
        return row;
    }

    // Both bounds are texts, as a bound given as a number is not read and leaves the window
    // closed.
    static DocumentData window(const std::string& from, const std::string& to) {
        return {{"app_version_from", from}, {"app_version_to", to}};
    }

    // Insertion order is the default, so the lists can be compared with the order of the store
    // calls.
    std::vector<std::string> ids(const AppNotificationPredicate& predicate,
                                 AppNotification::Sort sort = AppNotification::Sort::insertion) {
        std::vector<std::string> list;
        for (const auto& row : AppNotification::fetch(predicate, sort))
            list.push_back(row.id.value_or("<none>"));
        return list;
    }

    std::vector<std::string> visible() { return ids(AppNotification::currentUserPredicate()); }
};

} // namespace

TEST_F(MessageStoreTest, VersionNumbers) {
    // Each part after the first weighs a hundred-thousandth of the one before: "3.2.1" is 3 +
    // 2/10^5 + 1/10^10 = 3.0000200001. An unreadable part counts as 0 but keeps its place
    // ("3.x.1"), while an empty part is dropped, so in "3..2" the 2 is the second part. The sign
    // belongs to the first part alone: "-1.5" is -1 + 0.00005. Spaces, hexadecimal and "nan" are
    // not numbers here, but an exponent is.
    const std::vector<std::pair<std::optional<std::string>, double>> cases = {
        {std::nullopt, 0},      {"3.2.1", 3.0000200001}, {"10", 10},   {"3.x.1", 3.0000000001},
        {"3..2", 3.00002},      {"", 0},                  {"...", 0},   {" 3", 0},
        {"3 ", 0},              {"1e2", 100},             {"+2", 2},    {"-1.5", -0.99995},
        {"0x10", 0},            {"nan", 0},               {"2.5.0", 2.00005},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(AppNotification::versionNumber(text), expected) << text.value_or("none");
}

TEST_F(MessageStoreTest, OnlyMessagesWhoseVersionWindowHoldsTheApplicationVersionAreShown) {
    auto values = networkInfo();
    // As a number this is 3.0000200001. "inside" runs from 3.00002 to 3.00003 and holds it;
    // "above" starts at 3.0000200002 and "below" ends at 3.00002, so both miss it. "exact" shows
    // that the two bounds are inclusive.
    values["CFBundleShortVersionString"] = std::string("3.2.1");
    useBundle(values, {resources.path()});
    store("inside", window("3.2", "3.3"));
    store("above", window("3.2.2", "4"));
    store("exact", window("3.2.1", "3.2.1"));
    store("noUpperBound", {{"app_version_from", "1"}});
    store("upperIsANumber", {{"app_version_from", "1"}, {"app_version_to", std::int64_t{9}}});
    store("below", window("1", "3.2.0"));
    EXPECT_EQ(visible(), (std::vector<std::string>{"inside", "exact"}));
    // A missing upper bound is stored as 0, not as unlimited, which puts every version from 1
    // upwards outside the window.
    const auto rows = AppNotification::fetch({.id = "noUpperBound"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].appVersionTo, 0);
    EXPECT_EQ(rows[0].appVersionFrom, 1);
}

TEST_F(MessageStoreTest, EachVpnUserHasRowsOfTheirOwnUnderTheSameId) {
    store("m1", window("0", "9"));
    useAccount("bob");
    // The id alone does not identify a row: bob's store must not find and refill the row alice
    // already has.
    store("m1", window("0", "9"));
    EXPECT_EQ(rowCount("AppNotification"), 2);
    EXPECT_EQ(visible(), std::vector<std::string>{"m1"});
    EXPECT_EQ(AppNotification::fetch(AppNotification::currentUserPredicate())[0].username, "bob");

    AppNotification::deleteNotification("m1"); // bob's only
    EXPECT_TRUE(visible().empty());
    // Back as alice, her row must have outlived bob's delete.
    useAccount("alice");
    EXPECT_EQ(visible(), std::vector<std::string>{"m1"});
}

TEST_F(MessageStoreTest, PatternCharactersInIdsAndUserNamesMatchOnlyThemselves) {
    for (const char* id : {"abc", "a", "x1"})
        store(id, window("0", "9"));
    // Saved before the loop, since the rollback at the end of each round would otherwise discard
    // these three rows too.
    coreData->saveContext();
    for (const char* pattern : {"*", "?", "%", "_", "a%", "a_c", "[a]"}) {
        SCOPED_TRACE(pattern);
        AppNotification::deleteNotification(pattern);
        EXPECT_EQ(rowCount("AppNotification"), 3) << "a delete matched by pattern";
        const auto row = AppNotification::findOrInsert(pattern);
        // A newly inserted row has no id until it is filled, so an id here would mean that an
        // existing row was matched.
        EXPECT_FALSE(row.id) << "found " << row.id.value_or("") << " by pattern";
        // Undoes the insert, so that the next round counts three rows again.
        coreData->managedObjectContext().rollback();
    }
    // Each name would match "alice" under a wildcard or a comparison that ignores case; an exact
    // comparison finds no rows.
    for (const char* user : {"*", "%", "_lice", "alic?", "ALICE"}) {
        useAccount(user);
        EXPECT_TRUE(visible().empty()) << user;
    }
}

TEST_F(MessageStoreTest, FillTakesEveryFieldAndReportsTheMessage) {
    // The fraction of a second checks that more than whole seconds survive storage.
    const Timestamp created{1700000000, 250000000};
    store("welcome", {{"title", "Hi"},
                      {"message", "Body"},
                      {"category", "news"},
                      {"type", "temporary"},
                      {"icon", "gift"},
                      {"cta_primary_title", "Open"},
                      {"cta_primary_action", "open_url"},
                      {"cta_primary_value", "https://example.com"},
                      {"cta_secondary_title", "Later"},
                      {"cta_secondary_action", "open_screen"},
                      {"cta_secondary_value", "profile"},
                      {"created_at", created},
                      {"app_version_from", "1"},
                      {"app_version_to", "3"}});
    coreData->saveContext();
    const auto rows = AppNotification::fetch({.id = "welcome"});
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.title, "Hi");
    EXPECT_EQ(row.message, "Body");
    EXPECT_EQ(row.ctaSecondaryValue, "profile");
    EXPECT_EQ(row.username, "alice");
    EXPECT_EQ(Timestamp::fromDate(*row.createdAt).seconds, created.seconds);
    // The time passes through a date and the database on its way, so up to a microsecond of
    // difference is accepted.
    EXPECT_NEAR(Timestamp::fromDate(*row.createdAt).nanoseconds, created.nanoseconds, 1000);
    // These three record what the user did; a first fill leaves them false.
    EXPECT_FALSE(row.closed || row.seen || row.clicked);

    const auto events = tracking->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "app_receive_notification");
    // The event renames some fields: message becomes body, and the two cta values become
    // destinations. The loop below looks only at these keys, so further properties would not fail
    // the test.
    const nlohmann::json expected = {{"message_id", "welcome"},
                                     {"title", "Hi"},
                                     {"type", "temporary"},
                                     {"icon", "gift"},
                                     {"category", "news"},
                                     {"body", "Body"},
                                     {"cta_primary_title", "Open"},
                                     {"cta_secondary_title", "Later"},
                                     {"cta_primary_action", "open_url"},
                                     {"cta_secondary_action", "open_screen"},
                                     {"cta_primary_destination", "https://example.com"},
                                     {"cta_secondary_destination", "profile"},
                                     {"origin", "firestore"}};
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(events[0].properties[key], value) << key;
}

TEST_F(MessageStoreTest, MistypedOrMissingFieldsBecomeEmptyTextsAndTheTimeOfFilling) {
    // "yesterday" is text, not a timestamp, so the time of filling takes its place. The two
    // readings bracket that time, with a millisecond of slack on each side for rounding in
    // storage.
    const auto before = std::chrono::system_clock::now();
    store("odd", {{"title", std::int64_t{5}}, {"created_at", "yesterday"}});
    const auto after = std::chrono::system_clock::now();
    const auto row = AppNotification::fetch({.id = "odd"}).at(0);
    EXPECT_EQ(row.title, "");
    EXPECT_EQ(row.message, "");
    EXPECT_EQ(row.ctaSecondaryValue, "");
    EXPECT_GE(*row.createdAt + std::chrono::milliseconds(1), before);
    EXPECT_LE(*row.createdAt, after + std::chrono::milliseconds(1));

    // A snapshot that brings little more than its path can still be filled: the row gets its id
    // from the path, which is how the fetch finds it, and empty texts.
    auto empty = AppNotification::findOrInsert("gone");
    empty.fillFromDocument(DocumentSnapshot{*DocumentPath::parse("nc_mac/gone"), std::nullopt,
                                            std::nullopt, {}});
    EXPECT_EQ(AppNotification::fetch({.id = "gone"}).at(0).icon, "");
}

TEST_F(MessageStoreTest, AModifiedMessageKeepsWhatTheUserDidWithIt) {
    auto row = store("m", {{"title", "Old"}});
    // Both marks are set between two fills of the same row. The second fill must replace the title
    // from the document without resetting them.
    row.setSeen(true);
    row.setClosed(true);
    coreData->saveContext();
    store("m", {{"title", "New"}});
    const auto rows = AppNotification::fetch({.id = "m"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "New");
    EXPECT_TRUE(rows[0].seen);
    EXPECT_TRUE(rows[0].closed);
}

TEST_F(MessageStoreTest, ARemovalDeletesOnlyTheFirstOfTwoRowsWithTheId) {
    auto& context = coreData->managedObjectContext();
    // Plain SQL makes the pair, since findOrInsert would return the first row the second time.
    // Deleting takes one row per call, in insertion order, so "second" is left.
    for (const char* title : {"first", "second"})
        ASSERT_FALSE(context.execute(
            "INSERT INTO AppNotification (id, title, username) VALUES ('twin', ?1, 'alice')",
            {std::string(title)}));
    AppNotification::deleteNotification("twin");
    EXPECT_FALSE(context.hasChanges()) << "the delete saves";
    const auto rows = AppNotification::fetch({.id = "twin"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "second");
}

TEST_F(MessageStoreTest, ClearAllClosesOnlyTheCurrentUsersTemporaryMessages) {
    // The type doubles as the id, so the list of closed ids below names the types that were
    // closed.
    for (const char* type : {"temporary", "persistant", "other"})
        store(type, {{"type", type}});
    useAccount("bob");
    store("bobs", {{"type", "temporary"}});
    useAccount("alice");
    AppNotification::closeTemporaryNotifications();
    // Closing saves by itself; the caller has nothing left to commit.
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
    // This predicate names no user, so bob's temporary message would show up here if it had been
    // closed too.
    AppNotificationPredicate closed;
    closed.closed = true;
    EXPECT_EQ(ids(closed), std::vector<std::string>{"temporary"});
    // Closing a message also marks it as seen.
    EXPECT_TRUE(AppNotification::fetch({.id = "temporary"}).at(0).seen);
}

TEST_F(MessageStoreTest, AStoreWithoutTheEntityThrowsOnInsert) {
    // With an empty migration list no table is created, so the insert has nothing to write to and
    // must throw instead of returning an unusable row.
    auto bare = std::make_shared<CoreDataService>(home.path() / "data" / "bare.sqlite",
                                                  std::vector<CoreDataMigration>{});
    CoreDataService::setSharedForTesting(bare);
    EXPECT_THROW(AppNotification::findOrInsert("x"), CoreDataServiceErrors);
    // The shared store is global state: the fixture's own must be back before the test ends.
    CoreDataService::setSharedForTesting(coreData);
}

TEST_F(MessageStoreTest, TheUnseenCountFollowsEachBatchSeenMarksAndTheAccount) {
    UnseenNotificationCount badge;
    std::vector<std::int64_t> told;
    // Collects each value told, so the test can tell one notice with 3 from three notices with 1,
    // 2 and 3.
    auto observation = badge.count.observe([&](const std::int64_t& n) { told.push_back(n); });
    for (const char* id : {"a", "b", "c"})
        store(id, window("0", "9"));
    EXPECT_TRUE(told.empty()) << "told after the batch, not during it";
    // The recount is queued on the executor, so the three inserts end in a single notice.
    executor->runUntilIdle();
    EXPECT_EQ(told, std::vector<std::int64_t>{3});

    auto rows = AppNotification::fetch({.id = "b"});
    rows.at(0).setSeen(true); // not saved yet: counted at once all the same
    executor->runUntilIdle();
    EXPECT_EQ(badge.count.get(), 2);

    useAccount("bob");
    // The account change is handled during the post itself: the count is right without running the
    // executor. Bob has no messages, hence 0.
    platform::NotificationCenter::defaultCenter().post(
        vpnAccountDidChangeNotification);
    EXPECT_EQ(badge.count.get(), 0);
    // A new counter reads the store when it is made, without waiting for a change.
    EXPECT_EQ(UnseenNotificationCount().count.get(), 0);
}

TEST_F(MessageStoreTest, LongTextsAreStoredCutOnACharacterBoundaryAndLongLinksDropped) {
    std::string title;
    for (int i = 0; i < 100000; ++i)
        title += "\u00e9"; // two bytes
    std::string body;
    // The accent is a code point of its own, so a cut by code points or bytes could part it from
    // its letter. The limits count whole characters.
    while (body.size() < 5 * 1024 * 1024)
        body += "a\u0301"; // one character of three bytes: a letter and its combining accent
    const std::string longLink = "https://example.com/" + std::string(3000, 'a');
    // The prefix is 20 bytes long, so this link is exactly 2048 bytes and is kept. The other one
    // has 3020 and is dropped whole, since a shortened link would lead elsewhere.
    const std::string fullLink = "https://example.com/" + std::string(2048 - 20, 'b');
    store("huge", {{"title", title},
                   {"message", body},
                   {"cta_primary_title", title},
                   {"cta_primary_value", longLink},
                   {"cta_secondary_value", fullLink},
                   {"category", title}});
    coreData->saveContext();

    // Cast to BLOB, length counts bytes, not characters. Plain SQL is used because fetch cuts long
    // texts as well and would hide a row stored in full.
    const auto lengths = coreData->managedObjectContext().fetch(
        "SELECT length(CAST(title AS BLOB)), length(CAST(message AS BLOB)) FROM AppNotification");
    ASSERT_TRUE(lengths.ok());
    ASSERT_EQ(lengths.value().size(), 1u);
    // 200 characters of two bytes each; the message below keeps 5000 characters of three bytes
    // each.
    EXPECT_EQ(std::get<std::int64_t>(lengths.value()[0][0]), 2 * 200);
    EXPECT_EQ(std::get<std::int64_t>(lengths.value()[0][1]), 3 * 5000);

    const auto row = AppNotification::fetch({.id = "huge"}).at(0);
    EXPECT_EQ(*row.title, title.substr(0, 400));
    EXPECT_EQ(*row.message, body.substr(0, 15000)); // ends with the accent of its last letter
    EXPECT_EQ(row.ctaPrimaryTitle->size(), 400u);
    EXPECT_EQ(row.category->size(), 400u);
    EXPECT_EQ(row.ctaPrimaryValue, "");
    EXPECT_EQ(row.ctaSecondaryValue, fullLink);
    // The tracking event carries the shortened body too, not the 5 MiB original.
    EXPECT_EQ(tracking->events().at(0).properties["body"].get<std::string>().size(), 15000u);

    // A row stored in full before the limits reads back cut.
    ASSERT_FALSE(coreData->managedObjectContext().execute("UPDATE AppNotification SET message = ?1",
                                                          {ManagedObjectContext::Value(body)}));
    EXPECT_EQ(AppNotification::fetch({.id = "huge"}).at(0).message->size(), 15000u);
}
