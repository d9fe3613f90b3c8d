#pragma once

#include "app/cloud/DislikeReasoner.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/EventTracker.h"
#include "app/core/Networking.h"
#include "app/core/User.h"
#include "platform/observable/Observable.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The model of the connection rating form, shown as a sheet on the main window after a bad
// rating: the dislike reasons as options, a comment (required by some reasons), and on submit a
// support ticket and a feedback report. The sheet ends once the ticket is filed or the user
// cancels; a ticket that fails keeps the form open with an error and the user's text. When a
// ticket was sent for a reason whose action is to switch server, the switch-server offer follows
// the end of the sheet. Main queue only.
class ConnectionRatingModel : public std::enable_shared_from_this<ConnectionRatingModel> {
public:
    using Reason = DislikeReasoner::Reason;

    // The ticket reply: its number (required), which the form does not use.
    struct SubmitTicketAPIResponseModel {
        std::int64_t ticketId = 0;
        static const std::array<std::string_view, 1>& codingKeys();
    };

    struct Collaborators {
        std::shared_ptr<Networking> networking; // Networking::shared() when null
        // The current connection's details: the VPN facade's connection information (the
        // connection subsystem's Zeph::connectionInfo); an empty one when not set.
        std::function<ConnectionInfo()> connectionInfo;
        // Ends the form's sheet with a response code: 1 after a ticket, 0 after a cancel.
        // The sheet attached to the first window when not set.
        std::function<void(int response)> endSheet;
        // Offers to switch to another server.
        std::function<void()> showSwitchServer;
    };

    static std::shared_ptr<ConnectionRatingModel> create(Collaborators collaborators);

    // The options, read when the form loads (nothing when there are none).
    platform::Observable<std::optional<std::vector<Reason>>> reasons;
    platform::Observable<std::optional<std::size_t>> selectedReason;
    // The comment field's placeholder: the chosen reason's.
    platform::Observable<std::string> placeholder;
    platform::Observable<bool> submittingTicket{false}; // never changed by the form itself
    platform::Observable<bool> requestInProcess{false};
    // The validation or failure message under the form.
    platform::Observable<std::optional<std::string>> errorMessage;

    void viewDidLoad();
    // The option at `index` was chosen.
    void optionSelected(std::size_t index);
    // Checks the choice and the comment, then files the ticket.
    void submitButtonClicked(const std::string& comment);
    // Reports the abandoned feedback and ends the sheet.
    void cancelButtonClicked(const std::string& comment);

    // POST "/user/zendeskticket" with "[<title>] <comment>" and the account's uuid; the
    // completion gets true when the request failed (or could not be made without a uuid).
    void submitTicket(const Reason& reason, const std::string& comment,
                      std::function<void(bool failed)> completion);
    // "app_feedback_session" / "app_fail_feedback_session" with the connection's details.
    void trackFeedback(const std::string& reason, const std::string& comment, bool submitted);
    void trackFeedbackFailure(const std::string& reason, const std::string& comment);

    // "[<title>]", then " <comment>" when there is a comment.
    static std::string ticketMessage(const std::string& title, const std::string& comment);

private:
    struct CreateKey {};

public:
    ConnectionRatingModel(Collaborators collaborators, CreateKey);

private:
    const Reason* chosenReason() const;
    EventTracker::Properties feedbackProperties(const std::string& reason,
                                                const std::string& comment, bool submitted) const;
    void endSheet(int response);

    Collaborators c_;
    EventTracker eventTracker_;
    User user_;
};

void from_json(const platform::json::Json& json,
               ConnectionRatingModel::SubmitTicketAPIResponseModel& reply);
void to_json(platform::json::Json& json,
             const ConnectionRatingModel::SubmitTicketAPIResponseModel& reply);
