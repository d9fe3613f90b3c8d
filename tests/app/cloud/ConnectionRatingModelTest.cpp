/*
 * Drives the rating form's model against an in-process test service and checks what the user, the
 * service and the analytics each get to see. The fixture registers an account, builds the model
 * with callbacks that record into its own fields, and leaves the reasons to be written as a bundle
 * resource. A test writes the reasons, lets viewDidLoad read them, picks an option by index and
 * then submits or cancels. Results are read from the model's observable values, the recorded
 * callbacks, the service's tickets and the tracked events.
 */
#include "app/cloud/ConnectionRatingModel.h"
#include "devservice/routes/AccountServer.h"
#include "tests/app/cloud/CloudTestSupport.h"

#include <fstream>

using namespace cloudtest;

namespace {

// The callbacks given to the model capture this fixture, so the counters below belong to one test
// only and start empty for each.
class ConnectionRatingTest : public CloudTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it prepares the bundle and the shared store that the
        // rest of the set-up builds on.
        CloudTest::SetUp();
        devservice::AccountServer::Login login;
        login.email = "rate@velmora.test";
        login.uuid = "uuid-rate";
        // The service must know the same uuid that the user gets on the next line, since a ticket
        // is later checked to carry it.
        service.state<devservice::AccountServer>().addLogin(login);
        User().setUuid("uuid-rate");
        // Creating the model loads no reasons yet: a test can still write the resource or change
        // the user before it calls viewDidLoad.
        model = ConnectionRatingModel::create({
            .networking = networking,
            .connectionInfo =
                [] {
                    ConnectionInfo info;
                    info.connectedIp = "10.0.0.7";
                    info.selectedProtocol = "WireGuard";
                    info.dialedProtocol = "wireguard-udp";
                    return info;
                },
            .endSheet = [this](int response) { sheetEnds.push_back(response); },
            .showSwitchServer = [this] { ++switchServerOffers; },
        });
    }

    // Call this before viewDidLoad, which is when the model takes up the reasons.
    void writeReasons(const std::string& json) {
        std::ofstream(resources.path() / "DislikeReasons.json") << json;
    }
    // Index 0 is "Slow", which needs no comment and leads to a server switch; index 1 is "Other",
    // which requires a comment and has the default action.
    void useTwoReasons() {
        writeReasons(R"([
            {"title": "Slow", "subtitle": "", "placeholder": "How slow?", "isReasonRequired": false,
             "action": "switch_server"},
            {"title": "Other", "subtitle": "", "placeholder": "Tell us", "isReasonRequired": true,
             "action": "default"}])");
        model->viewDidLoad();
    }

    // Submits and waits for the request to finish.
    void submit(const std::string& comment) {
        model->submitButtonClicked(comment);
        // A submission refused by validation starts no request, so this returns at once; otherwise
        // it runs until the reply has been handled. Work still queued after that is drained by the
        // next line.
        runUntil([&] { return !model->requestInProcess.get(); });
        executor->runUntilIdle();
    }

    // Read from the service's own state, so the checks see what arrived and not what the model
    // believes it sent.
    std::vector<devservice::AccountServer::Ticket> tickets() {
        return service.state<devservice::AccountServer>().tickets();
    }

    // Responses in the order the sheet was ended: 1 after a sent ticket, 0 after a cancel.
    // Comparing the whole list also catches a sheet ended twice.
    std::vector<int> sheetEnds;
    int switchServerOffers = 0;
    std::shared_ptr<ConnectionRatingModel> model;
};

} // namespace

// An empty list leaves the model without a reasons value, and even a filled-in comment does not
// get past the missing option.
TEST_F(ConnectionRatingTest, WithoutReasonsSubmitAlwaysAsksForAnOption) {
    writeReasons("[]");
    model->viewDidLoad();
    EXPECT_FALSE(model->reasons.get().has_value());
    model->submitButtonClicked("anything");
    EXPECT_EQ(model->errorMessage.get(), "connection.rating.error.no.option.selected");
    EXPECT_FALSE(model->requestInProcess.get());
    EXPECT_TRUE(sheetEnds.empty());
}

TEST_F(ConnectionRatingTest, Validation) {
    useTwoReasons();
    // Both the option and the comment are missing here; the option is what gets reported.
    model->submitButtonClicked("");
    EXPECT_EQ(model->errorMessage.get(), "connection.rating.error.no.option.selected");

    model->optionSelected(1);
    EXPECT_FALSE(model->errorMessage.get().has_value()); // choosing clears the message
    EXPECT_EQ(model->placeholder.get(), "Tell us");
    model->submitButtonClicked("");
    EXPECT_EQ(model->errorMessage.get(), "connection.rating.error.no.comment");
    EXPECT_TRUE(tickets().empty());

    submit(" "); // a space is a comment
    EXPECT_FALSE(model->errorMessage.get().has_value());
    ASSERT_EQ(tickets().size(), 1u);
    // The message is the title in brackets, a space, then the comment untrimmed: "[Other]" + " " +
    // " " ends in two spaces.
    EXPECT_EQ(tickets()[0].message, "[Other]  ");
}

TEST_F(ConnectionRatingTest, ASentTicketReportsEndsTheSheetAndOffersAnotherServer) {
    useTwoReasons();
    model->optionSelected(0);
    submit("buffering all evening");
    ASSERT_EQ(tickets().size(), 1u);
    EXPECT_EQ(tickets()[0].message, "[Slow] buffering all evening");
    EXPECT_EQ(tickets()[0].uuid, "uuid-rate");
    EXPECT_EQ(sheetEnds, std::vector<int>{1});
    // The offer comes from the "switch_server" action of option 0.
    EXPECT_EQ(switchServerOffers, 1);
    const auto sent = events("app_feedback_session");
    ASSERT_EQ(sent.size(), 1u);
    // The address and protocols come from the fixture's connection info, which sets no DNS, hence
    // the empty "server_dns". The whole object is compared, so an added or missing property fails
    // the test.
    const platform::json::Json expected = {{"server_ip", "10.0.0.7"},
                                           {"server_dns", ""},
                                           {"selected_protocol_name", "WireGuard"},
                                           {"dialed_protocol_name", "wireguard-udp"},
                                           {"type", "rating"},
                                           {"prompt-type", "in-session"},
                                           {"reason", "Slow"},
                                           {"comment", "buffering all evening"},
                                           {"submit", true}};
    EXPECT_EQ(sent[0].properties, expected);
}

TEST_F(ConnectionRatingTest, AFailedTicketKeepsTheFormAndOffersNoSwitchOnCancel) {
    useTwoReasons();
    model->optionSelected(0);
    service.setFault("POST", "/gateway/user/zendeskticket", {.status = 500});
    submit("my words");
    EXPECT_EQ(model->errorMessage.get(), "connection.rating.error.submit.failed");
    EXPECT_TRUE(sheetEnds.empty());
    EXPECT_EQ(switchServerOffers, 0);
    ASSERT_EQ(events("app_fail_feedback_session").size(), 1u);
    // The failure has an event name of its own, and "submit" is false because no ticket went
    // through.
    EXPECT_EQ(events("app_fail_feedback_session")[0].properties["submit"], false);

    model->cancelButtonClicked("my words");
    EXPECT_EQ(sheetEnds, std::vector<int>{0});
    EXPECT_EQ(switchServerOffers, 0); // nothing was sent: no offer pending
    const auto cancelled = events("app_feedback_session");
    // Exactly one event of this name: the cancel sent it, and the failed submission before it did
    // not.
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].properties["submit"], false);
    EXPECT_EQ(cancelled[0].properties["reason"], "Slow");
}

TEST_F(ConnectionRatingTest, AFailedTicketSentAgainOffersTheSwitchOnce) {
    useTwoReasons();
    model->optionSelected(0);
    service.setFault("POST", "/gateway/user/zendeskticket", {.status = 500});
    submit("my words");
    EXPECT_EQ(switchServerOffers, 0);
    service.clearFaults();
    submit("my words");
    // The list holds only the second attempt's 1, so the failure neither ended the sheet nor left
    // anything behind that would end it twice.
    EXPECT_EQ(sheetEnds, std::vector<int>{1});
    EXPECT_EQ(switchServerOffers, 1);
}

TEST_F(ConnectionRatingTest, CancelWithoutAReasonSendsNothing) {
    useTwoReasons();
    model->cancelButtonClicked("");
    EXPECT_EQ(sheetEnds, std::vector<int>{0});
    EXPECT_EQ(switchServerOffers, 0);
    EXPECT_TRUE(service.requests("POST", "/gateway/user/zendeskticket").empty());
    // Only the ticket is left out: the cancel is still tracked, with an empty reason because no
    // option was chosen.
    ASSERT_EQ(events("app_feedback_session").size(), 1u);
    EXPECT_EQ(events("app_feedback_session")[0].properties["reason"], "");
}

TEST_F(ConnectionRatingTest, WithoutAnAccountUuidNoTicketIsSent) {
    // Undoes the uuid from the set-up after the model was created, so the model has to cope with
    // the user as it is at submission.
    User().setUuid(std::nullopt);
    useTwoReasons();
    model->optionSelected(0);
    submit("hello");
    EXPECT_EQ(model->errorMessage.get(), "connection.rating.error.submit.failed");
    // The user sees the same message as for a server error, but the request is not made at all.
    EXPECT_TRUE(service.requests("POST", "/gateway/user/zendeskticket").empty());
}
