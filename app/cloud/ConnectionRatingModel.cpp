/*
 * Drives the rating form from option choice to filed ticket. viewDidLoad fills the options,
 * optionSelected records an index into them, and submitButtonClicked validates, then hands a copy
 * of the reason to submitTicket. The completion clears the busy flag and either shows an error or
 * reports the feedback and ends the sheet. Cancelling skips the ticket but still reports. The
 * observables are the state shared between these steps.
 */
#include "app/cloud/ConnectionRatingModel.h"

#include "app/core/Localization.h"
#include "app/core/SheetHost.h"

#include <utility>

namespace pjson = platform::json;

const std::array<std::string_view, 1>&
ConnectionRatingModel::SubmitTicketAPIResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"ticket_id"};
    return keys;
}

void from_json(const pjson::Json& json,
               ConnectionRatingModel::SubmitTicketAPIResponseModel& reply) {
    reply.ticketId = pjson::getInt64(json, "ticket_id");
}

void to_json(pjson::Json& json, const ConnectionRatingModel::SubmitTicketAPIResponseModel& reply) {
    json = {{"ticket_id", reply.ticketId}};
}

// Submitting calls shared_from_this, which needs a shared owner, so the model is made here.
// make_shared needs a public constructor; the CreateKey argument points callers back to this
// function.
std::shared_ptr<ConnectionRatingModel> ConnectionRatingModel::create(Collaborators collaborators) {
    return std::make_shared<ConnectionRatingModel>(std::move(collaborators), CreateKey{});
}

ConnectionRatingModel::ConnectionRatingModel(Collaborators collaborators, CreateKey)
    : c_(std::move(collaborators)) {
    // Filled in once here, so submitTicket can use the pointer without a check.
    if (!c_.networking)
        c_.networking = Networking::shared().shared_from_this();
}

// Title "Slow" with comment "since noon" gives "[Slow] since noon"; with no comment it gives
// "[Slow]", without a trailing space.
std::string ConnectionRatingModel::ticketMessage(const std::string& title,
                                                 const std::string& comment) {
    std::string text = "[" + title + "]";
    if (!comment.empty())
        text += " " + comment;
    return text;
}

void ConnectionRatingModel::viewDidLoad() {
    auto loaded = DislikeReasoner::loadReasons();
    // An empty list is turned into no value, so observers have a single state for "no options".
    if (loaded && loaded->empty())
        loaded.reset();
    reasons = std::move(loaded);
}

// Checks the index against the current list on each call, since the two observables are set
// separately. The pointer leads into the list held by `reasons` and is good only until that value
// is replaced.
const ConnectionRatingModel::Reason* ConnectionRatingModel::chosenReason() const {
    const auto& list = reasons.get();
    const auto index = selectedReason.get();
    if (!list || !index || *index >= list->size())
        return nullptr;
    return &(*list)[*index];
}

void ConnectionRatingModel::optionSelected(std::size_t index) {
    errorMessage = std::nullopt;
    const auto& list = reasons.get();
    if (!list || index >= list->size())
        return;
    // The placeholder is set before the selection, so an observer of selectedReason already finds
    // the matching text.
    placeholder = (*list)[index].placeholder;
    selectedReason = index;
}

void ConnectionRatingModel::submitButtonClicked(const std::string& comment) {
    errorMessage = std::nullopt;
    const Reason* reason = chosenReason();
    if (!reason) {
        errorMessage = Localization::localizedString("connection.rating.error.no.option.selected");
        return;
    }
    if (reason->isReasonRequired && comment.empty()) {
        errorMessage = Localization::localizedString("connection.rating.error.no.comment");
        return;
    }
    // Copied because the reply can arrive after `reasons` has changed, which would leave the
    // pointer dangling.
    const Reason sent = *reason;
    // Must be set before submitTicket: without a uuid the completion runs inside that call, and
    // setting the flag afterwards would leave the form busy for good.
    requestInProcess = true;
    // The captured `self` keeps the model alive until the reply, even if the form has let go of
    // it.
    submitTicket(sent, comment, [self = shared_from_this(), sent, comment](bool failed) {
        self->requestInProcess = false;
        if (failed) {
            self->trackFeedbackFailure(sent.title, comment);
            // The form stays with the user's text, to send again or cancel.
            self->errorMessage =
                Localization::localizedString("connection.rating.error.submit.failed");
            return;
        }
        self->trackFeedback(sent.title, comment, true);
        self->endSheet(1);
        if (sent.action == Reason::Action::SwitchServer && self->c_.showSwitchServer)
            self->c_.showSwitchServer();
    });
}

void ConnectionRatingModel::cancelButtonClicked(const std::string& comment) {
    // Cancelling is allowed before any option is chosen; the report then carries an empty reason.
    const Reason* reason = chosenReason();
    trackFeedback(reason ? reason->title : std::string(), comment, false);
    endSheet(0);
}

// The collaborator's callback takes precedence over the sheet host. With no callback and no host
// or window, nothing happens.
void ConnectionRatingModel::endSheet(int response) {
    if (c_.endSheet) {
        c_.endSheet(response);
    } else if (const auto host = SheetHost::shared()) {
        if (const auto window = host->firstWindow())
            host->endSheet(*window, response);
    }
}

void ConnectionRatingModel::submitTicket(const Reason& reason, const std::string& comment,
                                         std::function<void(bool failed)> completion) {
    const auto uuid = user_.uuid();
    if (!uuid) {
        completion(true); // signed out, or the account lost its uuid: there is no one to file for
        return;
    }
    const RequestParameters parameters = {{"message", ticketMessage(reason.title, comment)},
                                          {"uuid", *uuid}};
    // The callback holds the completion but not the model, so a caller that needs the model later
    // must capture it, as submitButtonClicked does.
    c_.networking->request<SubmitTicketAPIResponseModel>(
        c_.networking->makeURL(Endpoint::zendeskTicket), Endpoint::zendeskTicket,
        platform::HttpMethod::Post, mergeParameters(parameters, ParameterKind::common),
        [completion = std::move(completion)](
            platform::objectstore::Result<SubmitTicketAPIResponseModel> result) {
            completion(!result.ok());
        });
}

EventTracker::Properties ConnectionRatingModel::feedbackProperties(const std::string& reason,
                                                                   const std::string& comment,
                                                                   bool submitted) const {
    // The connection is looked up when the event is tracked, which for a submit is after the
    // reply. Absent details are sent as empty strings, so the event has the same keys each time.
    const ConnectionInfo info = c_.connectionInfo ? c_.connectionInfo() : ConnectionInfo{};
    return EventTracker::Properties{{"server_ip", info.connectedIp.value_or("")},
                                    {"server_dns", info.connectionDns.value_or("")},
                                    {"selected_protocol_name", info.selectedProtocol},
                                    {"dialed_protocol_name", info.dialedProtocol.value_or("")},
                                    {"type", "rating"},
                                    {"prompt-type", "in-session"},
                                    {"reason", reason},
                                    {"comment", comment},
                                    {"submit", submitted}};
}

void ConnectionRatingModel::trackFeedback(const std::string& reason, const std::string& comment,
                                          bool submitted) {
    eventTracker_.track(EventTracker::Event::feedbackSession,
                        feedbackProperties(reason, comment, submitted));
}

void ConnectionRatingModel::trackFeedbackFailure(const std::string& reason,
                                                 const std::string& comment) {
    // Submitted is false here as for a cancel; the event name tells the two apart.
    eventTracker_.track(EventTracker::Event::failFeedbackSession,
                        feedbackProperties(reason, comment, false));
}
