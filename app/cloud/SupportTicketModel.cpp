/*
 * Takes the typed support message through three steps: textDidChange keeps it within the limit,
 * submit posts it, and submitQuery turns the outcome into page state. What is sent is the plain
 * field message, while textMessage is what the page observes, so code that changes the text must
 * update both. A sign-in or account change clears the text and the error through observers
 * registered in create.
 */
#include "app/cloud/SupportTicketModel.h"

#include "app/account/SwitchAccountModel.h"
#include "app/core/AppLink.h"
#include "app/core/Localization.h"
#include "app/core/Workspace.h"
#include "platform/text/Graphemes.h"

namespace pjson = platform::json;

const std::array<std::string_view, 2>& SupportTicketModel::SupportAPIResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 2> keys = {"ticket_id", "url"};
    return keys;
}

void from_json(const pjson::Json& json, SupportTicketModel::SupportAPIResponseModel& reply) {
    reply.ticketId = pjson::getInt64(json, "ticket_id");
    reply.url = pjson::getString(json, "url");
}

void to_json(pjson::Json& json, const SupportTicketModel::SupportAPIResponseModel& reply) {
    json = {{"ticket_id", reply.ticketId}, {"url", reply.url}};
}

std::shared_ptr<SupportTicketModel> SupportTicketModel::create(Collaborators collaborators) {
    auto model = std::make_shared<SupportTicketModel>(std::move(collaborators), CreateKey{});
    auto& center = model->c_.notificationCenter ? *model->c_.notificationCenter
                                                : platform::NotificationCenter::defaultCenter();
    // Registration happens here, not in the constructor, because a weak pointer needs the shared
    // owner to exist. The model keeps the observer tokens, so the handlers hold it weakly and do
    // not prolong its life.
    std::weak_ptr<SupportTicketModel> weak = model;
    for (const char* name : {User::loggedInChangedNotification, vpnAccountDidChangeNotification})
        model->observers_.push_back(center.addObserver(name, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->loggedInPreferenceChanged();
        }));
    return model;
}

SupportTicketModel::SupportTicketModel(Collaborators collaborators, CreateKey)
    : c_(std::move(collaborators)) {
    if (!c_.networkingManager)
        c_.networkingManager = Networking::shared().shared_from_this();
}

std::optional<std::string> SupportTicketModel::textDidChange(const std::string& text) {
    errorMessage = std::nullopt;
    if (text.empty())
        return std::nullopt;
    // The limit counts user-perceived characters but the cut is made in bytes, so prefix.bytes
    // must end on a character boundary. For 1501 plain ASCII letters, 1500 bytes are kept and the
    // last letter goes.
    const auto prefix = platform::text::graphemePrefix(text, limit);
    if (prefix.whole) {
        message = text;
        textMessage = text;
        return std::nullopt;
    }
    std::string cut = text.substr(0, prefix.bytes);
    message = cut;
    textMessage = cut;
    if (c_.showCharacterLimitExceeded)
        c_.showCharacterLimitExceeded();
    return cut;
}

void SupportTicketModel::submitQuery() {
    errorMessage = std::nullopt;
    submitting = true;
    // The strong capture keeps the model alive until the reply, even if the page has closed
    // meanwhile.
    submit([self = shared_from_this()](std::optional<std::int64_t> ticketId) {
        self->submitting = false;
        if (!ticketId) {
            self->errorMessage = Localization::localizedString("api.unknown.error.message");
            return;
        }
        self->textMessage = std::nullopt;
        self->message.clear();
        if (self->c_.showTicketSubmitted)
            self->c_.showTicketSubmitted(std::to_string(*ticketId));
    });
}

void SupportTicketModel::submit(std::function<void(std::optional<std::int64_t>)> completion) const {
    const RequestParameters parameters = {{"message", message}, {"uuid", user.uuid().value_or("")}};
    const auto& networking = c_.networkingManager;
    networking->request<SupportAPIResponseModel>(
        networking->makeURL(Endpoint::zendeskTicket), Endpoint::zendeskTicket,
        platform::HttpMethod::Post, mergeParameters(parameters, ParameterKind::common),
        [user = user, completion = std::move(completion)](
            platform::objectstore::Result<SupportAPIResponseModel> result) {
            // Every kind of failure becomes an empty result, so submitQuery can show only the
            // general error message.
            if (!result.ok()) {
                completion(std::nullopt);
                return;
            }
            // The number is stored before the completion runs, so it is already saved when the
            // confirmation shows. The callback holds a copy of user and not the model, so a direct
            // caller of submit must keep alive what its own completion uses.
            user.setSupportTicketNo(result.value().ticketId);
            completion(result.value().ticketId);
        });
}

void SupportTicketModel::memberAreaClicked() const {
    Workspace::shared()->openURL(
        user.memberAreaURL(AppLink::tickets, user.vpnUsername(), user.uuid()));
}

void SupportTicketModel::loggedInPreferenceChanged() {
    textMessage = std::nullopt;
    errorMessage = std::nullopt;
    message.clear();
}
