/*
 * Drives the support ticket form through typing, sending, account changes and the member area
 * link. The fixture registers one login with the local service and gives the current user the same
 * uuid, then builds the model with callbacks that record confirmations and limit warnings. Tests
 * type through textDidChange(), send through submit(), and compare the model's observable fields
 * with what the service and the stored user hold.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/cloud/SupportTicketModel.h"
#include "app/core/RecordingWorkspace.h"
#include "devservice/routes/AccountServer.h"
#include "tests/app/cloud/CloudTestSupport.h"

using namespace cloudtest;

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

class SupportTicketTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        Workspace::install(workspace);
        devservice::AccountServer::Login login;
        login.email = "help@velmora.test";
        login.uuid = "uuid-help";
        service.state<devservice::AccountServer>().addLogin(login);
        User().setUuid("uuid-help");
        User().setVpnUsername("help-vpn");
        // No notification centre is supplied, yet the model still reacts to posts on the default
        // one, as the account change test relies on.
        model = SupportTicketModel::create({
            .networkingManager = networking,
            .showTicketSubmitted =
                [this](const std::string& id) { confirmedTickets.push_back(id); },
            .showCharacterLimitExceeded = [this] { ++limitWarnings; },
            .notificationCenter = nullptr,
        });
    }
    void TearDown() override {
        Workspace::install(nullptr);
        CloudTest::TearDown();
    }

    // The submitting flag must be up as soon as submitQuery() returns. After it drops, the
    // executor is drained so that work still queued there has run before a test checks its
    // results.
    void submit() {
        model->submitQuery();
        EXPECT_TRUE(model->submitting.get());
        runUntil([&] { return !model->submitting.get(); });
        executor->runUntilIdle();
    }

    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::vector<std::string> confirmedTickets;
    int limitWarnings = 0;
    // Declared last, so this reference is released first, while the list and counter that the
    // callbacks write to still exist.
    std::shared_ptr<SupportTicketModel> model;
};

} // namespace

// The limit counts characters as a reader sees them, not bytes or code points. A thumbs-up with a
// skin tone is two code points and eight UTF-8 bytes, yet 1500 of them, 12000 bytes, pass uncut.
// An e with a combining accent also counts as one, so 1501 are cut to 1500 with no accent split
// off.
TEST_F(SupportTicketTest, TypingIsCutAt1500Characters) {
    const std::string thumbsUpDark = "\U0001F44D\U0001F3FF";
    const std::string eAcute = "e\u0301";
    struct Case {
        std::string text;
        std::optional<std::string> cut;
    };
    const std::vector<Case> cases = {
        {repeated("a", 1500), std::nullopt},
        {repeated("a", 1501), repeated("a", 1500)},
        {repeated(thumbsUpDark, 1500), std::nullopt},
        {repeated(eAcute, 1501), repeated(eAcute, 1500)},
        {repeated("b", 3000), repeated("b", 1500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const int warningsBefore = limitWarnings;
        // Planted before each case to show that typing clears an old error, even when the text is
        // also cut.
        model->errorMessage = "an earlier error";
        const auto cut = model->textDidChange(c.text);
        // Empty means the text was accepted as typed; otherwise the result is the shortened text,
        // and the warning callback fires once.
        EXPECT_EQ(cut, c.cut);
        EXPECT_EQ(model->message, c.cut.value_or(c.text));
        EXPECT_EQ(model->textMessage.get(), c.cut.value_or(c.text));
        EXPECT_EQ(limitWarnings - warningsBefore, c.cut ? 1 : 0);
        EXPECT_FALSE(model->errorMessage.get().has_value());
    }
    model->textDidChange(""); // an empty view keeps the message
    EXPECT_EQ(model->message, repeated("b", 1500));
}

TEST_F(SupportTicketTest, ASentTicketIsStoredClearedAndConfirmed) {
    model->textDidChange("My connection drops every hour.");
    submit();
    const auto tickets = service.state<devservice::AccountServer>().tickets();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].message, "My connection drops every hour.");
    EXPECT_EQ(tickets[0].uuid, "uuid-help");
    EXPECT_EQ(User().supportTicketNo(), tickets[0].id);
    // The callback receives the ticket number as text, while the user record keeps it as a number.
    EXPECT_EQ(confirmedTickets, std::vector<std::string>{std::to_string(tickets[0].id)});
    EXPECT_FALSE(model->textMessage.get().has_value());
    EXPECT_FALSE(model->errorMessage.get().has_value());
}

TEST_F(SupportTicketTest, AFailedTicketKeepsTheTextAndStoresNoNumber) {
    // An earlier number is planted so that a failed attempt overwriting it would be noticed.
    User().setSupportTicketNo(7);
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    // A reply with a ticket_id but no url counts as a failure too: 99 must not replace the stored
    // 7. Both cases end in the same error text.
    const std::vector<Case> cases = {
        {"no url in the reply",
         [this] {
             gateway().setBody("/user/zendeskticket", platform::json::Json{{"ticket_id", 99}});
         }},
        {"server error",
         [this] { service.setFault("POST", "/gateway/user/zendeskticket", {.status = 503}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        model->textDidChange("Please help");
        submit();
        EXPECT_EQ(model->errorMessage.get(), "api.unknown.error.message");
        EXPECT_EQ(model->textMessage.get(), "Please help");
        EXPECT_EQ(User().supportTicketNo(), 7);
        EXPECT_TRUE(confirmedTickets.empty());
    }
}

TEST_F(SupportTicketTest, AnAccountChangeClearsTheForm) {
    // Text and error are filled in again on each pass, so each of the two notifications has to
    // clear them by itself.
    for (const char* name : {User::loggedInChangedNotification, vpnAccountDidChangeNotification}) {
        model->textDidChange("draft");
        model->errorMessage = "error";
        platform::NotificationCenter::defaultCenter().post(name);
        EXPECT_FALSE(model->textMessage.get().has_value()) << name;
        EXPECT_FALSE(model->errorMessage.get().has_value()) << name;
    }
}

TEST_F(SupportTicketTest, TheMemberAreaOpensTheAccountsTickets) {
    model->memberAreaClicked();
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    const std::string& opened = workspace->openedURLs[0];
    // The check stops at the question mark and looks for each parameter separately, so their order
    // in the query does not matter.
    EXPECT_TRUE(opened.starts_with("https://www.velmora.com/applinks/tickets?")) << opened;
    EXPECT_NE(opened.find("sUsername=help-vpn"), std::string::npos) << opened;
    EXPECT_NE(opened.find("uuid=uuid-help"), std::string::npos) << opened;
}
