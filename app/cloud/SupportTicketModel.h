#pragma once

#include "app/core/Networking.h"
#include "app/core/User.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The model of the support page: a message to customer support of at most 1500 characters
// (user-perceived ones), sent as a ticket to the account server; the ticket's number is kept and
// confirmed with an alert that leads to it in the member area. Main queue only.
class SupportTicketModel : public std::enable_shared_from_this<SupportTicketModel> {
public:
    // The body of the ticket reply; both keys are required.
    struct SupportAPIResponseModel {
        std::int64_t ticketId = 0;
        std::string url;
        static const std::array<std::string_view, 2>& codingKeys();
    };

    struct Collaborators {
        std::shared_ptr<Networking> networkingManager; // Networking::shared() when null
        // Confirms a filed ticket (its number as decimal text) with the member-area link.
        std::function<void(const std::string& ticketId)> showTicketSubmitted;
        // Warns that the text was cut to the limit.
        std::function<void()> showCharacterLimitExceeded;
        platform::NotificationCenter* notificationCenter = nullptr; // the default when null
    };

    static std::shared_ptr<SupportTicketModel> create(Collaborators collaborators);

    const std::string buttonTitle = "Member area";
    // The text to send, kept current by the typing.
    std::string message;
    User user;
    std::size_t limit = 1500;

    // What the page shows: an error under the form, the request running, and the typed text
    // (nothing clears the view).
    platform::Observable<std::optional<std::string>> errorMessage;
    platform::Observable<bool> submitting{false};
    platform::Observable<std::optional<std::string>> textMessage;

    // The typed text changed. An empty text changes nothing; a text over the limit is cut to
    // its first `limit` characters, shown cut (textMessage) and warned about once. Answers the
    // text the view should hold when it was cut.
    std::optional<std::string> textDidChange(const std::string& text);

    // Sends the message as a ticket; on success the ticket number is stored
    // ("UserPreferences.supportTicketNo"), the text cleared and the number confirmed; on failure
    // the error shows and the text stays.
    void submitQuery();
    // POST "/user/zendeskticket" with the message and the account's uuid; the ticket number, or
    // nothing on any failure, on the main queue.
    void submit(std::function<void(std::optional<std::int64_t> ticketId)> completion) const;

    // Opens the member area's list of the account's tickets.
    void memberAreaClicked() const;

    // The account signed in or out, or switched: the text and the error go.
    void loggedInPreferenceChanged();

private:
    struct CreateKey {};

public:
    SupportTicketModel(Collaborators collaborators, CreateKey);

private:
    Collaborators c_;
    std::vector<platform::ObserverToken> observers_;
};

void from_json(const platform::json::Json& json,
               SupportTicketModel::SupportAPIResponseModel& reply);
void to_json(platform::json::Json& json, const SupportTicketModel::SupportAPIResponseModel& reply);
