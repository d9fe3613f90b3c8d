/*
 * Checks how preferences are stored and read back, looking both at the raw entries and at the
 * typed getters. Values live in the defaults database under the "AppPreference." prefix, with
 * structured records kept as JSON bytes, while access tokens go to the keychain. Getters answer
 * from the store, not from the object, so separate instances see the same values. Tests write
 * damaged or out-of-range entries straight into the database to reach the fallbacks that the
 * setters cannot produce.
 */
#include "app/core/AppLink.h"
#include "app/core/AppPreferences.h"
#include "app/core/LinkDecoration.h"
#include "app/locations/ZephBPC.h"
#include "platform/json/Json.h"
#include "tests/app/core/StoreTestSupport.h"

#include <functional>

using namespace storetest;
using platform::DefaultsValue;

namespace {

class AppSettings : public StoreTest {};

// A full record in which only the last field varies, so tests can compare one with and one without
// it.
AppPreferences::LastConnection lastConnection(std::optional<std::string> nas) {
    return {
        SelectedInterface::SwitchServer,      ConnectVia::City,   SelectedInterfaceScreen::Topbar,
        ConnectionInitiatedBy::AutoReconnect, server("12", "DE"), std::move(nas)};
}

} // namespace

TEST_F(AppSettings, SettersWriteTheirPrefixedKeys) {
    const AppPreferences prefs;
    struct Row {
        const char* key;
        std::function<void()> write;
        std::optional<DefaultsValue> stored; // nothing: only presence is checked
    };
    // The keys are the names in the database, so changing one here and in the code would leave
    // values already stored unread. Rows without an expected value hold encoded records; their
    // contents are checked through the getters further down.
    const Row rows[] = {
        {"analyticsConnectedProperties",
         [&] {
             prefs.setAnalyticsConnectedProperties({{"country", "DE"}, {"count", 2}});
         },
         DefaultsValue(platform::DefaultsDictionary{{"country", "DE"}, {"count", 2}})},
        {"updateAvailable",
         [&] {
             prefs.setUpdateAvailable({"3.0", "2.0", "https://x.example/n"});
         },
         std::nullopt},
        {"recommendedServer", [&] { prefs.setRecommendedServer(server("DE", "DE")); },
         std::nullopt},
        {"version", [&] { prefs.setVersion("2.4.0-QA16"); }, "2.4.0-QA16"},
        {"lastFeedbackConnectionId", [&] { prefs.setLastFeedbackConnectionId("c1"); }, "c1"},
        {"onGoingConnectionId", [&] { prefs.setOnGoingConnectionId("c2"); }, "c2"},
        {"lastConnection", [&] { prefs.setLastConnection(lastConnection("nas-1")); }, std::nullopt},
        {"serverToAddInRecent", [&] { prefs.setServerToAddInRecent(server("FR", "FR")); },
         std::nullopt},
        {"dataStoreVersion", [&] { prefs.setDataStoreVersion(9); }, 9},
        {"appearance", [&] { prefs.setAppearance(AppPreferences::AppearanceOption::Dark); }, 2},
        {"publicIpAddress", [&] { prefs.setPublicIpAddress("192.0.2.7"); }, "192.0.2.7"},
        {"exculdedIdentifiersForSwitchServer",
         [&] {
             prefs.setExculdedIdentifiersForSwitchServer({"n1", "n2"});
         },
         DefaultsValue(platform::DefaultsArray{"n1", "n2"})},
        {"hideFromDock", [&] { prefs.setHideFromDock(true); }, true},
        {"preferredLanguageCode", [&] { prefs.setPreferredLanguageCode("fr"); }, "fr"},
    };
    for (const auto& row : rows) {
        row.write();
        const auto stored = defaults().objectForKey(std::string("AppPreference.") + row.key);
        ASSERT_TRUE(stored) << row.key;
        if (row.stored) {
            EXPECT_EQ(*stored, *row.stored) << row.key;
        }
    }

    // A second instance, so the values below must come from the store and not from the object that
    // wrote them.
    const AppPreferences again;
    EXPECT_EQ(again.updateAvailable(),
              (AppPreferences::UpdateAvailable{"3.0", "2.0", "https://x.example/n"}));
    EXPECT_EQ(again.recommendedServer()->id, "DE");
    EXPECT_EQ(again.serverToAddInRecent()->id, "FR");
    EXPECT_EQ(again.lastConnection()->nasIdentifier, "nas-1");
    EXPECT_EQ(again.appearance(), AppPreferences::AppearanceOption::Dark);
    EXPECT_EQ(again.exculdedIdentifiersForSwitchServer(), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(again.preferredLanguageCode(), "fr");

    // Storing nothing removes the entry, so a later read finds it absent.
    prefs.setLastFeedbackConnectionId(std::nullopt);
    prefs.setOnGoingConnectionId(std::nullopt);
    EXPECT_FALSE(defaults().objectForKey("AppPreference.lastFeedbackConnectionId"));
    EXPECT_FALSE(defaults().objectForKey("AppPreference.onGoingConnectionId"));
}

TEST_F(AppSettings, AnEmptyDatabaseReadsAsTheDefaults) {
    const AppPreferences prefs;
    EXPECT_TRUE(prefs.analyticsConnectedProperties().empty());
    EXPECT_EQ(prefs.recommendedServer(), nullptr);
    EXPECT_EQ(prefs.version(), std::nullopt);
    EXPECT_EQ(prefs.lastFeedbackConnectionId(), std::nullopt);
    EXPECT_EQ(prefs.onGoingConnectionId(), std::nullopt);
    EXPECT_EQ(prefs.lastConnection(), std::nullopt);
    EXPECT_EQ(prefs.serverToAddInRecent(), nullptr);
    EXPECT_EQ(prefs.appearance(), AppPreferences::AppearanceOption::Default);
    EXPECT_EQ(prefs.publicIpAddress(), "");
    EXPECT_TRUE(prefs.exculdedIdentifiersForSwitchServer().empty());
    EXPECT_FALSE(prefs.hideFromDock());
    EXPECT_EQ(prefs.preferredLanguageCode(), "en");
    // The data store version is left out of this test on purpose, because reading it for the first
    // time stores a value.
    EXPECT_TRUE(defaults().allKeys().empty()) << "these reads write nothing";
}

TEST_F(AppSettings, UpdateOfferDefaultsToTheRunningVersionAndTheDecoratedLiveChat) {
    const AppPreferences prefs;
    // With no offer stored, both versions are the running one, 2.5.0, so the default does not
    // announce anything newer.
    const auto offer = prefs.updateAvailable();
    EXPECT_EQ(offer.availableVersion, "2.5.0");
    EXPECT_EQ(offer.forcedTillVersion, "2.5.0");
    EXPECT_EQ(offer.releaseNoteURL, *appendLinkParameters(rawValue(AppLink::liveChat)));
    // The default is worked out at each read and not saved, so it follows the running version
    // after an update.
    EXPECT_FALSE(defaults().objectForKey("AppPreference.updateAvailable"));

    // A record lacking fields, one with an invalid address and one that is not complete JSON. Each
    // is rejected as a whole: the readable "3.0" of the first is not used, and the default 2.5.0
    // is returned.
    for (const char* damaged : {R"({"availableVersion":"3.0"})",
                                R"({"availableVersion":"3","forcedTillVersion":"2",
                                    "releaseNoteURL":"not a url"})",
                                "[1,2"}) {
        defaults().set("AppPreference.updateAvailable", bytes(damaged));
        EXPECT_EQ(prefs.updateAvailable().availableVersion, "2.5.0") << damaged;
        EXPECT_TRUE(defaults().objectForKey("AppPreference.updateAvailable")) << "kept";
    }
}

TEST_F(AppSettings, DataStoreVersionIsSeededFromTheBundleOnce) {
    const AppPreferences prefs;
    EXPECT_EQ(prefs.dataStoreVersion(), 4);
    // The first read stores the bundle's value, 4, so from then on the database decides.
    EXPECT_EQ(defaults().objectForKey("AppPreference.dataStoreVersion"), DefaultsValue(4));
    // Lower than the bundle's value, to show that later reads neither seed again nor raise it.
    prefs.setDataStoreVersion(3);
    EXPECT_EQ(prefs.dataStoreVersion(), 3);
}

TEST_F(AppSettings, AccessTokensAreKeptPerReleaseCodeInTheKeychain) {
    const AppPreferences prefs;
    EXPECT_EQ(prefs.accessToken("user"), "");
    prefs.setAccessToken("user", "tok-qa");
    // The keychain account is made of the release code and the token's name: "QA" and "user" give
    // "QA_API_user".
    EXPECT_EQ(keychain->get("AppPreferences", "QA_API_user"), "tok-qa");
    EXPECT_EQ(AppPreferences().accessToken("user"), "tok-qa");
    EXPECT_EQ(prefs.accessToken("device"), "");
    EXPECT_TRUE(defaults().allKeys().empty());

    // Swaps the release code under the same preferences object. The code is read at each call, so
    // the same name now leads to another keychain entry and the QA token is not found.
    auto production = info();
    production["Release Code"] = std::string("PRODUCTION");
    useBundle(production, {});
    EXPECT_EQ(prefs.accessToken("user"), "");
}

TEST_F(AppSettings, StoringTheRecommendedServerNotifiesWithTheServerOrNoObject) {
    const AppPreferences prefs;
    // Must exist before the first store, or that notification would be missed.
    Recorder recorder(AppPreferences::recommendedServerUpdatedNotification);
    const auto de = server("DE", "DE");
    prefs.setRecommendedServer(de);
    prefs.setRecommendedServer(nullptr);

    ASSERT_EQ(recorder.received.size(), 2u);
    // The notification carries a shared pointer, so the type asked for must be exactly that;
    // asking for the plain server would not match.
    const auto* object = recorder.received[0].objectAs<std::shared_ptr<ZephBPC::Server>>();
    ASSERT_TRUE(object);
    // Compares pointers: observers get the very server that was stored, not one decoded from the
    // database.
    EXPECT_EQ(*object, de);
    // Clearing the server still notifies, but without an object, so observers must check for one
    // before using it.
    EXPECT_FALSE(recorder.received[1].object.has_value());
    EXPECT_EQ(prefs.recommendedServer(), nullptr);
}

TEST_F(AppSettings, LastConnectionStoresItsContextAsRawTexts) {
    const AppPreferences prefs;
    prefs.setLastConnection(lastConnection(std::nullopt));
    const auto data = *defaults().dataForKey("AppPreference.lastConnection");
    const auto document = nlohmann::json::parse(std::string(data.begin(), data.end()));
    EXPECT_EQ(document["selectedInterface"], "SwitchServer");
    EXPECT_EQ(document["connectVia"], "City");
    EXPECT_EQ(document["selectedInterfaceScreen"], "Topbar");
    EXPECT_EQ(document["connectionInitiatedBy"], "AutoReconnect");
    EXPECT_EQ(document["server"]["id"], "12");
    // An absent value leaves its key out of the document instead of writing a null.
    EXPECT_FALSE(document.contains("nasIdentifier"));

    const auto read = prefs.lastConnection();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->connectVia, ConnectVia::City);
    EXPECT_EQ(read->server->code, "DE");
    EXPECT_EQ(read->nasIdentifier, std::nullopt);

    auto changed = document;
    // Differs from the stored "City" only in case. One text that is not recognised makes the whole
    // record unreadable; no partly filled connection is returned.
    changed["connectVia"] = "city";
    defaults().set("AppPreference.lastConnection", bytes(changed.dump()));
    EXPECT_EQ(prefs.lastConnection(), std::nullopt) << "an unknown text fails the record";

    prefs.setLastConnection(std::nullopt);
    EXPECT_FALSE(defaults().objectForKey("AppPreference.lastConnection"));
}

TEST_F(AppSettings, AppearanceReadsOutOfRangeValuesAsDefault) {
    const AppPreferences prefs;
    // Valid numbers are 0 to 2. The rows with 3 and -1 lie just outside on either side and must
    // read as the default.
    const std::pair<std::int64_t, AppPreferences::AppearanceOption> table[] = {
        {0, AppPreferences::AppearanceOption::Default},
        {1, AppPreferences::AppearanceOption::Light},
        {2, AppPreferences::AppearanceOption::Dark},
        {3, AppPreferences::AppearanceOption::Default},
        {-1, AppPreferences::AppearanceOption::Default}};
    for (const auto& [stored, option] : table) {
        // Goes around the setter, which takes only the named options and so could not store 3 or
        // -1.
        defaults().set("AppPreference.appearance", stored);
        EXPECT_EQ(prefs.appearance(), option) << stored;
    }
}

TEST_F(AppSettings, AppearanceTitlesAreLocalisedAndMatchedExactly) {
    EXPECT_EQ(title(AppPreferences::AppearanceOption::Light), "Light");
    EXPECT_EQ(appearanceOptionTitles(),
              (std::vector<std::string>{"System Default", "Light", "Dark"}));
    EXPECT_EQ(appearanceOptionFromTitle("Dark"), AppPreferences::AppearanceOption::Dark);
    // Matching is case-sensitive, and a title that is not found gives the default option, so
    // callers cannot tell it from a real choice of the default.
    EXPECT_EQ(appearanceOptionFromTitle("dark"), AppPreferences::AppearanceOption::Default);
    EXPECT_EQ(appearanceOptionFromTitle("Sepia"), AppPreferences::AppearanceOption::Default);
}

TEST_F(AppSettings, PreferredLanguageCodeFallsBackToTheNegotiatedLocalisation) {
    // Provides German and Brazilian Portuguese strings, so the environment's language list has
    // something to be matched against.
    writeStrings("de", "{}");
    writeStrings("pt-BR", "{}");
    const AppPreferences prefs;
    ::setenv("LANGUAGE", "pt_PT:de", 1);
    // The list asks for European Portuguese first and German second. Portuguese of another region
    // is preferred to the exact match further down, so the order of the list counts for more than
    // the region.
    EXPECT_EQ(prefs.preferredLanguageCode(), "pt-BR");
    ::setenv("LANGUAGE", "fr", 1);
    // French is not among the localisations, so the answer is English.
    EXPECT_EQ(prefs.preferredLanguageCode(), "en");
    // The negotiated language is not stored, so a change in the environment shows at the next
    // read, as it just did between the two calls.
    EXPECT_FALSE(defaults().objectForKey("AppPreference.preferredLanguageCode"));

    useBundle(info(), {}); // a bundle without localisations
    EXPECT_EQ(prefs.preferredLanguageCode(), "en");
}
