/*
 * Checks how server ratings are stored per location and read back for the server last connected
 * to. The fixture signs in as alice, turns personalisation on and records a last connection; a
 * rating then goes through a freshly built model, and the stored verdicts are read back through
 * the preferences. The location comes from the last connection, so connectTo has to run before a
 * rating meant for another code.
 */
#include "app/core/PersonalizeServerModel.h"
#include "tests/app/core/StoreTestSupport.h"

using namespace storetest;

namespace {

class PersonalisedServers : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        User().setVpnUsername("alice");
        PreservedPreferences().setEnablePersonaliseServer(true);
        connectTo("nas-A");
    }

    // nas is the identifier that lastConnectionLiked looks up; nullopt gives a connection without
    // one.
    void connectTo(std::optional<std::string> nas, const std::string& code = "US") {
        AppPreferences().setLastConnection(AppPreferences::LastConnection{
            SelectedInterface::List, ConnectVia::Country, SelectedInterfaceScreen::Location,
            ConnectionInitiatedBy::User, server(code, code), std::move(nas)});
    }

    PersonalizeServerModel model() const {
        return PersonalizeServerModel(PreservedPreferences(), AppPreferences());
    }

    // Gives an empty list both when nothing is stored and when the code has no entry, so at()
    // below cannot throw.
    std::vector<PersonalizeServer> verdicts(const std::string& code = "US") const {
        const auto stored = PreservedPreferences().personalizeServer();
        if (!stored || !stored->count(code))
            return {};
        return stored->at(code);
    }
};

} // namespace

TEST_F(PersonalisedServers, ARatingMovesTheIdentifierToTheEndWithItsNewVerdict) {
    model().setLiked("A", true);
    model().setLiked("B", false);
    // A's earlier entry is replaced, not kept beside the new one: {A true, B false} becomes {B
    // false, A false}.
    model().setLiked("A", false);
    EXPECT_EQ(verdicts(), (std::vector<PersonalizeServer>{{"B", false}, {"A", false}}));
    EXPECT_TRUE(defaults().objectForKey("alice.personalizeServer"));

    connectTo("nas-X", "DE");
    model().setLiked("X", true);
    EXPECT_EQ(verdicts("DE"), (std::vector<PersonalizeServer>{{"X", true}}));
    EXPECT_EQ(verdicts().size(), 2u) << "other locations are kept";
}

TEST_F(PersonalisedServers, NothingIsRecordedWithoutTheFeatureAConnectionOrAnIdentifier) {
    model().setLiked("", true);
    EXPECT_EQ(PreservedPreferences().personalizeServer(), std::nullopt);

    PreservedPreferences().setEnablePersonaliseServer(false);
    model().setLiked("A", true);
    EXPECT_EQ(PreservedPreferences().personalizeServer(), std::nullopt);

    // The feature goes back on so that the missing connection is the one reason left for storing
    // nothing.
    PreservedPreferences().setEnablePersonaliseServer(true);
    AppPreferences().setLastConnection(std::nullopt);
    model().setLiked("A", true);
    EXPECT_EQ(PreservedPreferences().personalizeServer(), std::nullopt);
}

TEST_F(PersonalisedServers, LastConnectionLikedAnswersForTheLastConnectionsServer) {
    EXPECT_FALSE(model().lastConnectionLiked()) << "nothing stored";
    model().setLiked("nas-A", true);
    model().setLiked("nas-B", false);
    EXPECT_TRUE(model().lastConnectionLiked()) << "nas-A was liked";

    connectTo("nas-B");
    EXPECT_FALSE(model().lastConnectionLiked()) << "nas-B was disliked";
    // After these two ratings the list is {A false, B true}, so the answer has to come from
    // nas-B's own entry and not from the first one.
    model().setLiked("nas-A", false);
    model().setLiked("nas-B", true);
    EXPECT_TRUE(model().lastConnectionLiked()) << "the oldest entry is no longer what counts";

    connectTo("nas-C");
    EXPECT_FALSE(model().lastConnectionLiked()) << "no verdict for nas-C";
    connectTo(std::nullopt);
    EXPECT_FALSE(model().lastConnectionLiked());
    connectTo("nas-B", "DE");
    EXPECT_FALSE(model().lastConnectionLiked()) << "verdicts are per location";
}
