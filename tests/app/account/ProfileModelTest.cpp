/*
 * Checks how a profile reply is decoded, converted and stored, which events the profile page
 * sends, and how its dates are shown. Most cases start from one complete JSON profile and change a
 * single field, so a failure points at that field. Some go through the gateway with fetchProfile,
 * others hand a decoded reply straight to storeProfile, and both end in the storage that User and
 * PreservedPreferences read. Decoding is all or nothing: a reply that fails to decode leaves the
 * stored values as they were. The date formatter needs no model and is tested without the fixture.
 */
#include "app/account/ProfileModel.h"
#include "tests/app/account/AccountTestSupport.h"

using namespace accounttest;
using platform::json::Json;

namespace {

// A complete, valid reply returned by value, so each test can alter its own copy. Several numbers
// are not plain flags: grace_period 2 and recurring_gateway 3 must be stored as true, and
// auto_recurring 7 lies outside the accepted 0 to 2.
Json profileJson() {
    return Json::parse(R"({
        "client_name": "Ann", "email": "ann@example.com", "phone_number": "555",
        "signup_date": "2024-01-05", "billing_cycle": "Monthly", "expiry_date": "2027-02-01",
        "billing_plan": "1 Month", "status": "expired", "grace_period_expiry": "2027-02-08",
        "grace_period": 2, "days_remaining": 6, "desired_outcome": 1,
        "renewal_invoice_generated": 1, "client_type": "trial", "hosting_id": "h-9",
        "payment_gateway": {"name": "paypal", "recurring_gateway": 3, "auto_recurring": 7},
        "active_addons": [{"slug": "x_dedicated_ip_y", "title": "Dedicated IP",
                           "expiry": "2027-02-01", "status": "active"}],
        "referral_link": "https://www.velmora.test/invite/h-9"})");
}

class Profile : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        model = std::make_shared<ProfileModel>(networking, User(), EventTracker(),
                                               PreservedPreferences());
    }

    // Waits for the completion and moves the result out, for tests that care about the outcome and
    // not about the moment it arrives.
    platform::objectstore::Result<ProfileResponseModel> fetch() {
        std::optional<platform::objectstore::Result<ProfileResponseModel>> outcome;
        // emplace builds the result in place, so the result type needs no assignment operator.
        model->fetchProfile([&](auto result) { outcome.emplace(std::move(result)); });
        runUntil([&] { return outcome.has_value(); });
        return std::move(*outcome);
    }

    // Picks out the mismatch events by name, so other events sent in the same step do not disturb
    // the count.
    std::vector<Json> mismatches() {
        std::vector<Json> found;
        for (const auto& sent : events("app_addon_data_mismatch"))
            found.push_back(sent.properties);
        return found;
    }

    std::shared_ptr<ProfileModel> model;
};

} // namespace

// Values without a getter in use here are read from the defaults under User::key, which shows the
// stored form itself, for example dates kept as the server's text.
TEST_F(Profile, FetchStoresEveryValueWithItsConversionBeforeTheCompletion) {
    User user;
    // Set after the model was built with a User of its own. The request still carries these
    // values, because both objects work on the same storage.
    user.setVpnUsername("ann-vpn");
    user.setUuid("uuid-ann");
    gateway().setBody("/user/profile", profileJson());

    bool storedBeforeCompletion = false;
    std::optional<bool> ok;
    model->fetchProfile([&](auto result) {
        ok = result.ok();
        // Read inside the completion, since a page refreshing itself from there must already find
        // the new values. A check after the wait would pass in either order.
        storedBeforeCompletion = User().hostingId() == "h-9";
    });
    runUntil([&] { return ok.has_value(); });
    ASSERT_TRUE(*ok);
    EXPECT_TRUE(storedBeforeCompletion);

    auto& d = defaults();
    EXPECT_EQ(d.stringForKey(User::key("email")), "ann@example.com");
    EXPECT_EQ(user.status(), User::Status::Expired);
    EXPECT_EQ(user.signUpDate(), "2024-01-05");
    EXPECT_EQ(user.billingCycle(), "Monthly");
    EXPECT_EQ(d.stringForKey(User::key("expiryDate")), "2027-02-01");
    EXPECT_EQ(d.stringForKey(User::key("gracePeriodExpiry")), "2027-02-08");
    // The reply says 2; a number other than 1 counts as true as well.
    EXPECT_TRUE(user.gracePeriod());
    EXPECT_EQ(user.graceDaysRemaining(), 6);
    EXPECT_EQ(d.stringForKey(User::key("billingPlan")), "1 Month");
    EXPECT_EQ(d.stringForKey(User::key("clientType")), "trial");
    EXPECT_EQ(user.hostingId(), "h-9");
    EXPECT_EQ(user.paymentGateway(), "paypal");
    EXPECT_EQ(d.boolForKey(User::key("recurringGateway")), true);
    EXPECT_EQ(d.integerForKey(User::key("autoRecurring")), 2); // 7 is out of range
    ASSERT_EQ(user.activeAddons().size(), 1u);
    EXPECT_EQ(d.boolForKey(User::key("desiredOutcomeAchieved")), true);
    EXPECT_EQ(d.boolForKey(User::key("renewalInvoiceGenerated")), true);
    EXPECT_EQ(PreservedPreferences().referralLink(), "https://www.velmora.test/invite/h-9");

    // The name and uuid come from storage, not from arguments to fetchProfile.
    const Json query = queryOf("/user/profile");
    expectCommonParameters(query);
    EXPECT_EQ(query["username"], "ann-vpn");
    EXPECT_EQ(query["uuid"], "uuid-ann");
}

// Status and client type are matched exactly: "active" is known, while "Active" and "Paid" fall
// back to unknown, as does an empty client type. For auto_recurring 0, 1 and 2 are kept, and both
// -1 and 7 become 2.
TEST_F(Profile, StatusClientTypeAndRenewalConversions) {
    struct Case {
        const char* status;
        User::Status stored;
        const char* clientType;
        const char* storedType;
        std::int64_t autoRecurring;
        std::int64_t storedRecurring;
    };
    const Case cases[] = {
        {"active", User::Status::Active, "free", "free", 0, 0},
        {"disabled", User::Status::Disabled, "paid", "paid", 1, 1},
        {"Active", User::Status::Unknown, "Paid", "unknown", 2, 2},
        {"suspended", User::Status::Unknown, "", "unknown", -1, 2},
        {"unknown", User::Status::Unknown, "unknown", "unknown", 7, 2},
    };
    for (const auto& c : cases) {
        Json json = profileJson();
        json["status"] = c.status;
        json["client_type"] = c.clientType;
        json["payment_gateway"]["auto_recurring"] = c.autoRecurring;
        // Storing directly leaves the network out, so each row tests the conversion alone.
        model->storeProfile(json.get<ProfileResponseModel>());
        EXPECT_EQ(User().status(), c.stored) << c.status;
        EXPECT_EQ(defaults().stringForKey(User::key("clientType")), c.storedType) << c.clientType;
        EXPECT_EQ(defaults().integerForKey(User::key("autoRecurring")), c.storedRecurring);
    }
}

TEST_F(Profile, AddonsPresentAbsentAndNull) {
    // Absent and null decode as no list, which clears the stored add-ons.
    model->storeProfile(profileJson().get<ProfileResponseModel>());
    ASSERT_EQ(User().activeAddons().size(), 1u);
    Json null = profileJson();
    null["active_addons"] = nullptr;
    EXPECT_FALSE(null.get<ProfileResponseModel>().activeAddons.has_value());
    model->storeProfile(null.get<ProfileResponseModel>());
    EXPECT_TRUE(User().activeAddons().empty());
    Json absent = profileJson();
    absent.erase("active_addons");
    EXPECT_FALSE(absent.get<ProfileResponseModel>().activeAddons.has_value());
    // Encoding leaves the key out instead of writing null, so a missing list is still missing
    // after a round trip.
    EXPECT_FALSE(Json(absent.get<ProfileResponseModel>()).contains("active_addons"));

    // An add-on without "status", a missing key or a wrong type fails the whole reply.
    Json broken = profileJson();
    // One faulty add-on is not skipped: it makes the whole profile fail to decode.
    broken["active_addons"][0].erase("status");
    EXPECT_THROW(broken.get<ProfileResponseModel>(), std::exception);
    for (const char* key : {"referral_link", "grace_period", "payment_gateway"}) {
        Json missing = profileJson();
        missing.erase(key);
        EXPECT_THROW(missing.get<ProfileResponseModel>(), std::exception) << key;
    }
    Json mistyped = profileJson();
    // The text "6" is not turned into a number, even though it looks like one.
    mistyped["days_remaining"] = "6";
    EXPECT_THROW(mistyped.get<ProfileResponseModel>(), std::exception);
    // The encoded form reads back as the same profile.
    const auto profile = profileJson().get<ProfileResponseModel>();
    EXPECT_EQ(Json(profile).get<ProfileResponseModel>(), profile);

    // Through the service: a reply whose add-on lacks "status" stores nothing.
    User().setHostingId("kept");
    gateway().setBody("/user/profile", broken);
    EXPECT_FALSE(fetch().ok());
    // The broken reply carries hosting id h-9, so finding "kept" shows that not even the valid
    // fields were stored.
    EXPECT_EQ(User().hostingId(), "kept");
}

// The slug decides, and it may have text before or after the searched part. The other fields are
// empty here and play no role in the match.
TEST_F(Profile, AddonRulesAreCaseSensitiveSubstrings) {
    EXPECT_TRUE(ProfileModel::isDedicatedIpAddon({"pre_dedicated_ip_post", "", "", ""}));
    EXPECT_FALSE(ProfileModel::isDedicatedIpAddon({"DEDICATED_IP", "", "", ""}));
    EXPECT_TRUE(ProfileModel::isPortForwardingAddon({"port_forwarding", "", "", ""}));
    EXPECT_FALSE(ProfileModel::isPortForwardingAddon({"dedicated_ip", "", "", ""}));
}

// Compares the add-on list of a profile with the stored dedicated IP server. With a server, a list
// containing the dedicated add-on agrees and sends nothing; an absent or empty list reports 0, and
// a list without that add-on reports 1. Without a server, an absent list is silent, an empty one
// reports 1, and a non-empty one reports the stored API error, or -1 and "Fail" if there is none.
TEST_F(Profile, MismatchTable) {
    const ActiveAddon dedicated("dedicated_ip", "D", "", "active");
    const ActiveAddon other("port_forwarding", "P", "", "active");
    using List = std::optional<std::vector<ActiveAddon>>;
    struct Case {
        const char* name;
        List list;
        bool server;
        // The expected error code and message, or nothing when the row must not send an event.
        std::optional<std::pair<std::int64_t, std::string>> report;
        // Defaults to no error, so only the row that needs a stored one has to name it.
        std::optional<platform::Error> storedError = std::nullopt;
    };
    const Case cases[] = {
        {"absent, none", std::nullopt, false, std::nullopt},
        {"absent, stored", std::nullopt, true, std::pair<std::int64_t, std::string>{0, "Success"}},
        {"empty, stored", List(std::vector<ActiveAddon>{}), true,
         std::pair<std::int64_t, std::string>{0, "Success"}},
        {"with dedicated, stored", List({dedicated}), true, std::nullopt},
        {"without dedicated, stored", List({other}), true,
         std::pair<std::int64_t, std::string>{1, "Success"}},
        {"non-empty, none, no error", List({dedicated}), false,
         std::pair<std::int64_t, std::string>{-1, "Fail"}},
        {"non-empty, none, stored error", List({other}), false,
         std::pair<std::int64_t, std::string>{404, "No dedicated IP"},
         platform::Error("VelmoraError", 404, "No dedicated IP")},
        {"empty, none", List(std::vector<ActiveAddon>{}), false,
         std::pair<std::int64_t, std::string>{1, "Success"}},
    };
    User().setVpnUsername("ann-vpn");
    for (const auto& c : cases) {
        // Written for each row, also when empty, so that the 404 of one row cannot reach the next.
        PreservedPreferences().setDedicatedIpApiError(c.storedError);
        // Keeps the count per row; otherwise events of earlier rows would be found again.
        tracking->sent.clear();
        // A null server means that no dedicated IP is stored.
        model->trackAddonDataMismatch(c.server ? storetest::server("US") : nullptr, c.list);
        const auto sent = mismatches();
        if (!c.report) {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // The mapped add-ons are the same in all reported rows, even where the list holds
        // port_forwarding or nothing, so the property does not mirror the list passed in.
        EXPECT_EQ(sent[0], (Json{{"username", "ann-vpn"},
                                 {"dedicated_api_error_code", c.report->first},
                                 {"dedicated_api_error_message", c.report->second},
                                 {"getprofile_api_mapped_addons", Json::array({"dedicated_ip"})}}))
            << c.name;
    }
}

// Three calls give four events, because a click on renew also sends app_route_member_area. Billing
// cycle, gateway and status are taken from the stored user, so they are set first.
TEST_F(Profile, PageEvents) {
    User user;
    user.setStatus(User::Status::Expired);
    user.setBillingCycle("Monthly");
    user.setPaymentGateway("stripe");
    model->trackRenewClicked("https://www.velmora.test/applinks/renew");
    model->trackAddonDetailsClicked("dedicated-ip");
    model->trackGracePeriodShown();
    const auto sent = tracking->events();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].event, "app_expiry_renew_clicked");
    EXPECT_EQ(sent[0].properties, (Json{{"billing_cycle", "Monthly"},
                                        {"payment_gateway", "stripe"},
                                        {"via", "profile"},
                                        {"pay_via", "stripe"},
                                        {"account_status", "expired"},
                                        {"route_to", "https://www.velmora.test/applinks/renew"}}));
    EXPECT_EQ(sent[1].event, "app_route_member_area");
    // The second event of the same click has neither pay_via nor route_to; the exact comparison
    // would fail if they were added.
    EXPECT_EQ(sent[1].properties, (Json{{"billing_cycle", "Monthly"},
                                        {"payment_gateway", "stripe"},
                                        {"via", "profile"},
                                        {"account_status", "expired"}}));
    EXPECT_EQ(sent[2].event, "app_click_addon_details");
    EXPECT_EQ(sent[2].properties["selected_interface"], "addon-not-purchased");
    EXPECT_EQ(sent[3].event, "app_view_grace_period_popup");
    EXPECT_EQ(sent[3].properties, (Json{{"payment_gateway", "stripe"}, {"via", "profile"}}));
}

// A text that is not a whole, existing date comes back unchanged: 30 February, another order of
// the parts, a date followed by a time, or an empty string. Single digits are accepted and padded,
// so 2024-2-9 is shown as 09 Feb 2024.
TEST(FormatProfileDate, ConvertsOnlyWholeDates) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-05", "05 Jan 2024"},
        {"1999-12-31", "31 Dec 1999"},
        {"2024-2-9", "09 Feb 2024"},
        {"", ""},
        {"2024-02-30", "2024-02-30"},
        {"05/01/2024", "05/01/2024"},
        {"2024-01-05T10:00", "2024-01-05T10:00"},
        {"soon", "soon"},
    };
    // Passed explicitly so that the expected month names do not depend on the language of the
    // machine running the test.
    const QLocale english(QLocale::English);
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(formatProfileDate(text, english), shown) << text;
    // The month in the language the texts are shown in.
    EXPECT_EQ(formatProfileDate("2024-03-05", QLocale(QLocale::German)), "05 März 2024");
    // The short month names come from Qt's locale data, including the full stop that French puts
    // after févr.
    EXPECT_EQ(formatProfileDate("2024-02-09", QLocale(QLocale::French)), "09 févr. 2024");
}
