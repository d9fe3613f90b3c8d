/*
 * Exercises the cloud notification list: which messages are listed, what showing, clicking or
 * closing a row does, and how raw values become display values. Tests save messages through the
 * fixture's store(), act through the row or list model, then read back the stored message, the
 * recorded workspace calls and the reported events. A recording workspace stands in for the
 * desktop, so opened URLs and launches can be compared as data. Clicks gather over a whole test,
 * so table cases that share one test look at the last click and clear the other recorders between
 * passes.
 */
#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/NotificationRowModel.h"
#include "app/cloud/NotificationsControllerModel.h"
#include "app/cloud/Timestamp.h"
#include "app/core/ImageCatalog.h"
#include "app/core/RecordingWorkspace.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <fstream>

using namespace cloudtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class NotificationListTest : public CloudTest {
protected:
    // The account is chosen before a test stores anything, because messages belong to the user who
    // is current when they are saved.
    void SetUp() override {
        CloudTest::SetUp();
        useAccount("alice");
        Workspace::install(workspace);
        row = NotificationRowModel();
    }
    // Undoes SetUp in reverse: the recorder is uninstalled before the base class tears down, so it
    // does not stay installed after its test.
    void TearDown() override {
        Workspace::install(nullptr);
        CloudTest::TearDown();
    }

    // A stored message of the current user, created `age` ago.
    AppNotification store(const std::string& id, const std::string& type, std::chrono::hours age,
                          DocumentData fields = {}) {
        // These five assignments overwrite whatever the caller passed under the same keys, so
        // `fields` is for extras such as an icon or a button action. The id also goes into the
        // title: "m1" gives "Title m1".
        fields["type"] = type;
        fields["title"] = "Title " + id;
        fields["app_version_from"] = std::string("0");
        fields["app_version_to"] = std::string("999");
        fields["created_at"] = Timestamp::fromDate(std::chrono::system_clock::now() - age);
        // This local hides the fixture's row model of the same name for the rest of the function.
        auto row = AppNotification::findOrInsert(id);
        row.fillFromDocument(document("nc_mac/" + id, std::move(fields)));
        coreData->saveContext();
        // Fetching after the save hands the caller the stored state. front() relies on the fetch
        // finding the message just written.
        return AppNotification::fetch({.id = id}).front();
    }

    // Keeps the order fetchList() returns, so comparing against a vector checks the sorting as
    // well as the membership.
    std::vector<std::string> listedIds() {
        std::vector<std::string> ids;
        for (const auto& row : NotificationsControllerModel::fetchList())
            ids.push_back(*row.id);
        return ids;
    }

    // Shared with the installed workspace, so a test can read what was recorded through this
    // pointer.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    NotificationRowModel row;
};

} // namespace

// Bob's message has age 0h and would come first if the list ignored the account. The closed one,
// 2h old, would fall between "new" and "old" if closing did not remove it.
TEST_F(NotificationListTest, ListsTheOpenMessagesOfTheCurrentUserNewestFirst) {
    store("old", "temporary", 48h);
    store("new", "temporary", 1h);
    auto closed = store("closed", "temporary", 2h);
    closed.setClosed(true);
    useAccount("bob");
    store("bobs", "temporary", 0h);
    useAccount("alice");
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"new", "old"}));
}

// The first rowShown() marks the stored message as seen. The second call gets a freshly fetched
// copy that carries the mark, so two calls still leave one event.
TEST_F(NotificationListTest, ARowIsReportedViewedOnceWithAnEmptyMessageId) {
    auto message = store("m1", "temporary", 1h, {{"icon", std::string("billing")}});
    row.rowShown(message);
    auto again = AppNotification::fetch({.id = std::string("m1")}).front();
    EXPECT_TRUE(again.seen);
    row.rowShown(again);
    const auto viewed = events("app_view_notification");
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0].properties["message_id"], "");
    EXPECT_EQ(viewed[0].properties["title"], "Title m1");
    EXPECT_EQ(viewed[0].properties["icon"], "billing");
    EXPECT_EQ(viewed[0].properties["origin"], "firestore");
}

TEST_F(NotificationListTest, ClearAllReportsTheListedCountAndKeepsPersistentMessages) {
    store("t1", "temporary", 1h);
    store("t2", "temporary", 2h);
    store("p", "persistant", 3h);
    NotificationsControllerModel list;
    // The count is taken before clearing starts and includes the persistent message, hence 3 in
    // the event although one of the three stays listed.
    list.clearAll(static_cast<std::int64_t>(NotificationsControllerModel::fetchList().size()));
    EXPECT_EQ(listedIds(), std::vector<std::string>{"p"});
    const auto cleared = events("app_clear_all_notifications");
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].properties["pending_notifications"], 3);
}

TEST_F(NotificationListTest, CallToActionsRunTheirActionAreReportedAndCloseTheMessage) {
    // The system's entry starts; the user's own entry of another id is never looked at.
    const fs::path system = home.path() / "system";
    // Points the system-wide application search at the temporary folder for the length of this
    // test, so entries installed on the machine do not affect the result.
    const testsupport::ScopedEnvironmentVariable dataDirs("XDG_DATA_DIRS", system.string());
    const fs::path userApplications = home.path() / "data" / "applications";
    for (const auto& folder : {system / "applications", userApplications})
        fs::create_directories(folder);
    // The %U placeholder stands for URLs passed at launch. None are passed here, so the expected
    // arguments are just "--new".
    std::ofstream(system / "applications" / "org.example.Editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/true --new %U\n";
    std::ofstream(userApplications / "org.example.Own.desktop")
        << "[Desktop Entry]\nType=Application\nName=Own\nExec=/usr/bin/true --own\n";

    struct Case {
        std::string action;
        std::string value;
        std::vector<std::string> urls;
        std::vector<RecordingWorkspace::Launch> launches;
        std::vector<std::string> posted; // the AppShowController tabs, as raw values
        std::string reported;
    };
    // Matching is exact: "Settings" selects no tab and "OPEN_URL" is an unknown action. An
    // unusable value for a known action does nothing visible and reports nothing; an unknown
    // action is reported. Ids containing path parts launch nothing, even when they begin with an
    // installed entry's id.
    const std::vector<Case> cases = {
        {"open_url", "https://www.velmora.com/deal", {"https://www.velmora.com/deal"}, {}, {}, ""},
        {"open_url", "file:///etc/passwd", {}, {}, {}, ""},
        {"open_url", "not a link", {}, {}, {}, ""},
        {"open_app", "org.example.Editor", {}, {{"/usr/bin/true", {"--new"}}}, {}, ""},
        {"open_app", "../../tmp/x", {}, {}, {}, ""},
        {"open_app", "org.example.Editor/../x", {}, {}, {}, ""},
        {"open_app", "org.example.Missing", {}, {}, {}, ""},
        {"open_app", "org.example.Own", {}, {}, {}, ""},
        {"open_screen", "locations", {}, {}, {"1"}, ""},
        {"open_screen", "settings", {}, {}, {"2"}, ""},
        {"open_screen", "refer_a_friend", {}, {}, {"5"}, ""},
        {"open_screen", "Settings", {}, {}, {}, ""},
        {"OPEN_URL",
         "https://www.velmora.com/",
         {},
         {},
         {},
         "Unknown action:OPEN_URL for notification CTA"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + " " + c.value);
        // A new id per case, m0 to m12, gives each one an open message. With a shared id, the
        // closed check could pass on the state left by an earlier case.
        const std::string id = "m" + std::to_string(index++);
        auto message =
            store(id, "temporary", 1h,
                  {{"cta_secondary_action", c.action}, {"cta_secondary_value", c.value}});
        // The recorders outlive a single pass, so they are emptied here; otherwise a URL opened by
        // the first case would show up in the next.
        workspace->openedURLs.clear();
        workspace->launches.clear();
        hub->reports.clear();
        storetest::Recorder tabs(appShowControllerNotification);
        int preferencesShown = 0;
        // Passing true picks the secondary button, which is why the click event must say
        // "secondary" and the stored fields use the cta_secondary_ keys.
        row.handleCta(message, true, [&] { ++preferencesShown; });

        EXPECT_EQ(workspace->openedURLs, c.urls);
        EXPECT_EQ(workspace->launches, c.launches);
        std::vector<std::string> posted;
        for (const auto& n : tabs.received)
            posted.push_back(std::to_string(tabIndex(*n.objectAs<AppMainTab>())));
        EXPECT_EQ(posted, c.posted);
        // The settings screen both posts its tab, "2", and calls the callback once. The other
        // screens only post a tab.
        EXPECT_EQ(preferencesShown, c.value == "settings" ? 1 : 0);
        if (c.reported.empty()) {
            EXPECT_TRUE(hub->reports.empty());
        } else {
            // Stops the test if the report is absent, because the next lines index into the list.
            ASSERT_EQ(hub->reports.size(), 1u);
            EXPECT_EQ(hub->reports[0].message, c.reported);
            EXPECT_EQ(hub->reports[0].scope.level, ErrorScope::Level::Info);
        }
        // The message closes in every case, including those whose action was refused or unknown.
        EXPECT_TRUE(AppNotification::fetch({.id = id}).front().closed);
        const auto clicks = events("app_click_notification");
        ASSERT_FALSE(clicks.empty());
        // Click events are not cleared between cases, so the latest one belongs to this pass.
        EXPECT_EQ(clicks.back().properties["cta_clicked"], "secondary");
        EXPECT_EQ(clicks.back().properties["cta_secondary_action"], c.action);
    }
}

// Unlike a button click, this event carries no cta_clicked, and unlike the viewed event it has no
// message_id key at all, not even an empty one.
TEST_F(NotificationListTest, TheCloseControlClosesAndReportsTheMessage) {
    auto message = store("m", "temporary", 1h);
    row.close(message);
    EXPECT_TRUE(listedIds().empty());
    const auto closes = events("app_clear_notification");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].properties.contains("cta_clicked"));
    EXPECT_FALSE(closes[0].properties.contains("message_id"));
    EXPECT_EQ(closes[0].properties["origin"], "firestore");
}

// The transformers take and return std::any, so each group also feeds in an empty value or a wrong
// type to pin down the fallback.
TEST_F(NotificationListTest, ValueTransformers) {
    using namespace CloudValueTransformers;
    fs::create_directories(resources.path() / "images");
    for (const char* name : {"NotificationAccounts", "NotificationDefault"})
        std::ofstream(resources.path() / "images" / (std::string(name) + ".svg")) << "<svg/>";
    auto imageName = [](const std::any& value) {
        const auto* image = std::any_cast<NamedImage>(&value);
        return image ? image->name : std::string("<none>");
    };
    EXPECT_EQ(imageName(notificationIcon(std::string("accounts"))), "NotificationAccounts");
    EXPECT_EQ(imageName(notificationIcon(std::string("billing"))), "NotificationDefault");
    EXPECT_EQ(imageName(notificationIcon(std::string("Accounts"))), "NotificationDefault");
    EXPECT_EQ(imageName(notificationIcon(42)), "NotificationDefault");

    const std::vector<AppNotification> none;
    const std::vector<AppNotification> one(1);
    // Throws unless the result holds exactly a bool, so a transformer returning another type fails
    // the test.
    auto flag = [](const std::any& value) { return std::any_cast<bool>(value); };
    // A list of one gives true from notificationEmpty and false from notificationNonEmpty; an
    // empty list gives the opposite. A value that is not a list gives false from both, so the two
    // are not simple negations of each other.
    EXPECT_TRUE(flag(notificationEmpty(one)));
    EXPECT_FALSE(flag(notificationEmpty(none)));
    EXPECT_FALSE(flag(notificationEmpty(std::any())));
    EXPECT_TRUE(flag(notificationNonEmpty(none)));
    EXPECT_FALSE(flag(notificationNonEmpty(one)));
    EXPECT_FALSE(flag(notificationNonEmpty(std::string())));

    // The stored spelling "persistant" is what matches; the dictionary spelling counts as some
    // other type. A missing value gives the same result as "persistant".
    EXPECT_TRUE(flag(notificationCloseable(std::string("persistant"))));
    EXPECT_FALSE(flag(notificationCloseable(std::string("persistent"))));
    EXPECT_FALSE(flag(notificationCloseable(std::string("temporary"))));
    EXPECT_TRUE(flag(notificationCloseable(std::any())));

    EXPECT_TRUE(flag(notificationCtaHidden(std::string())));
    EXPECT_FALSE(flag(notificationCtaHidden(std::string("Open"))));
    EXPECT_TRUE(flag(notificationCtaHidden(7)));

    // Text made up solely of whitespace counts as blank, and that includes the non-breaking space
    // U+00A0, not just ASCII blanks.
    EXPECT_TRUE(flag(supportButtonEnable(std::string("x"))));
    EXPECT_FALSE(flag(supportButtonEnable(std::string(" \n\t\u00a0"))));
    EXPECT_FALSE(flag(supportButtonEnable(std::any())));

    const auto today = timeAgo(AppNotification::Date(std::chrono::system_clock::now()));
    EXPECT_EQ(std::any_cast<std::string>(today), "Today");
    // Noon UTC falls on March 5 in every zone less than twelve hours from UTC, so the expected
    // text does not hinge on the machine's zone there.
    const auto longAgo = timeAgo(AppNotification::Date(
        std::chrono::sys_days(std::chrono::year_month_day(
            std::chrono::year(2024), std::chrono::March, std::chrono::day(5))) +
        12h));
    EXPECT_EQ(std::any_cast<std::string>(longAgo), "March 5, 2024");
    // A value that is not a date gives an empty std::any, not a fallback string.
    EXPECT_FALSE(timeAgo(std::string("yesterday")).has_value());
}
