/*
 * Turns a failed connection attempt into advice and carries out the remedy the user picks. The
 * connection pages first hand over the analytics properties and the error; viewWillAppear then
 * starts checkAccountStatus, whose answer goes to show, which fills the texts and actions the
 * sheet observes. A pressed button comes back through perform, which reports the solution before
 * acting on it. The error's help link and the stored protocol preference shape the advice only
 * when the account itself is in order.
 */
#include "app/cloud/TroubleshootModel.h"

#include "app/account/LoginModel.h"
#include "app/account/VelmoraService.h"
#include "app/cloud/SupportPages.h"
#include "app/core/AppLink.h"
#include "app/core/AppMainTab.h"
#include "app/core/ErrorSender.h"
#include "app/core/Localization.h"
#include "app/core/StringHelpers.h"
#include "app/core/Workspace.h"
#include "app/locations/ZephBPC.h"
#include "platform/notifications/NotificationCenter.h"

namespace {

std::string localized(const char* key) {
    return Localization::localizedString(key);
}

// The server's codes for a wrong password and an unknown name.
bool isInvalidCredentials(const platform::Error& error) {
    return error.code == 1002 || error.code == 1003;
}

} // namespace

std::string rawValue(TroubleshootModel::Result result) {
    switch (result) {
    case TroubleshootModel::Result::expired:
        return "expired";
    case TroubleshootModel::Result::disabled:
        return "disabled";
    case TroubleshootModel::Result::invalid:
        return "invalid";
    case TroubleshootModel::Result::switchServer:
        return "switch";
    }
    return "switch";
}

std::string rawValue(TroubleshootModel::Solution solution) {
    switch (solution) {
    case TroubleshootModel::Solution::switchLocation:
        return "switch location";
    case TroubleshootModel::Solution::switchProtocol:
        return "switch protocol";
    case TroubleshootModel::Solution::logout:
        return "logout";
    case TroubleshootModel::Solution::renew:
        return "renew";
    case TroubleshootModel::Solution::contactLivechat:
        return "contact livechat";
    case TroubleshootModel::Solution::contactSupport:
        return "contact support";
    case TroubleshootModel::Solution::cancel:
        return "cancel";
    }
    return "cancel";
}

std::shared_ptr<TroubleshootModel> TroubleshootModel::create(Collaborators collaborators) {
    return std::make_shared<TroubleshootModel>(std::move(collaborators), CreateKey{});
}

TroubleshootModel::TroubleshootModel(Collaborators collaborators, CreateKey)
    : c_(std::move(collaborators)) {
    if (!c_.networkingManager)
        c_.networkingManager = Networking::shared().shared_from_this();
}

// The properties are only held aside here; viewWillAppear adopts them when a new check starts.
// Until then, reports keep the properties of the attempt whose advice is on the sheet.
void TroubleshootModel::setUtcProperties(std::optional<EventTracker::Properties> properties) {
    sheetUtcProperties_ = std::move(properties);
}

void TroubleshootModel::setError(std::optional<AppError> error) {
    // The link belongs to the error it came with: a new error never keeps an older one's.
    std::optional<std::string> link;
    // A missing or malformed address leaves the link empty, which show and perform both treat as
    // having no article.
    if (error && error->url && isValidURL(*error->url))
        link = *error->url;
    error_ = std::move(error);
    supportArticleURL = link;
}

void TroubleshootModel::viewWillAppear() {
    const auto connectionId = appPreference_.onGoingConnectionId();
    // Showing the sheet again for the same attempt keeps the advice and buttons it already has,
    // with no second request or result report.
    if (troublesootShownForConnectionID == connectionId)
        return;
    // show sets only the buttons its advice uses, so without this reset a secondary button from
    // the previous attempt could remain beside the new advice.
    primaryButtonText = std::nullopt;
    secondaryButtonText = std::nullopt;
    tertiaryButtonText = std::nullopt;
    primaryAction = Action::none;
    secondaryAction = Action::none;
    tertiaryAction = Action::none;
    utcProperties_ = sheetUtcProperties_;
    // Recorded before the request goes out, so a second appearance while the check is still
    // running does not start another one.
    troublesootShownForConnectionID = connectionId;
    loading = true;
    checkAccountStatus([self = shared_from_this()](AccountState state) {
        self->loading = false;
        self->show(state);
    });
}

void TroubleshootModel::checkAccountStatus(std::function<void(AccountState)> completion) {
    // An expired account loses its stored id below; its Renew link still names it.
    checkedAccountUuid_ = user_.uuid();
    const RequestParameters parameters = {{"username", user_.vpnUsername().value_or("")},
                                          {"password", user_.vpnPassword().value_or("")}};
    const auto& networking = c_.networkingManager;
    networking->request<LoginModel::LoginAPIResponseModel>(
        networking->makeURL(Endpoint::login), Endpoint::login, platform::HttpMethod::Post,
        mergeParameters(parameters, ParameterKind::common),
        [completion = std::move(completion), preference = preservedPreference_](
            platform::objectstore::Result<LoginModel::LoginAPIResponseModel> result) {
            // Only the two credential codes count against the account. Another failure, such as a
            // lost connection, says nothing about it and is treated as active, so the user gets
            // connection advice instead of being told to log out.
            if (!result.ok()) {
                completion(isInvalidCredentials(result.error()) ? AccountState::invalid
                                                                : AccountState::active);
                return;
            }
            const auto& usernames = result.value().usernames;
            // A successful reply can still list no usernames; this also guards the front() call
            // below.
            if (usernames.empty()) {
                completion(AccountState::invalid);
                return;
            }
            // The first username alone decides the state, even when the reply lists several.
            switch (usernames.front().status) {
            case User::Status::Active:
                completion(AccountState::active);
                return;
            case User::Status::Expired:
                // This removes the stored account id, so the id has to be remembered before the
                // request, as done above, and not when the Renew button is pressed.
                preference.setPasswordChanged(true);
                completion(AccountState::expired);
                return;
            case User::Status::Disabled:
                completion(AccountState::disabled);
                return;
            case User::Status::Unknown:
                completion(AccountState::invalid);
                return;
            }
            // Catches a status value outside the listed ones, so that the completion runs on every
            // path; otherwise the sheet would stay in its loading state.
            completion(AccountState::invalid);
        });
}

// Fills the status texts and the primary button only. The secondary and tertiary buttons keep what
// they had, which is why viewWillAppear clears them first.
void TroubleshootModel::setAdvice(const char* title, const char* message, const char* primaryText,
                                  Action primary) {
    showUserStatusView = true;
    userStatusTitle = localized(title);
    userStatusMessage = localized(message);
    primaryButtonText = localized(primaryText);
    primaryAction = primary;
}

// The account problems return early with their own result. An active account falls through to
// advice about the connection, chosen in order from the last server's type and then the protocol
// preference.
void TroubleshootModel::show(AccountState state) {
    switch (state) {
    case AccountState::invalid:
        setAdvice("troubleshoot.account.invalid.title", "troubleshoot.account.invalid.message",
                  "troubleshoot.account.invalid.button.primary", Action::invalidPrimary);
        trackResult(Result::invalid);
        return;
    case AccountState::expired:
        setAdvice("troubleshoot.account.expired.title", "troubleshoot.account.expired.message",
                  "troubleshoot.account.expired.button.primary", Action::renewNow);
        trackResult(Result::expired);
        return;
    case AccountState::disabled:
        setAdvice("troubleshoot.account.disabled.title", "troubleshoot.account.disabled.message",
                  "troubleshoot.account.disabled.button.primary", Action::disablePrimary);
        trackResult(Result::disabled);
        return;
    case AccountState::active:
        break;
    }
    const auto lastConnection = appPreference_.lastConnection();
    // Tested before the protocol, so a dedicated-IP connection gets the contact-support advice
    // whether or not the automatic protocol is on. The server can be absent, in which case the
    // protocol decides.
    if (lastConnection && lastConnection->server &&
        lastConnection->server->type == ZephBPC::ServerType::DedicatedIp) {
        setAdvice("troubleshoot.contact.support.title", "troubleshoot.contact.support.message",
                  "troubleshoot.contact.support.button.primary", Action::liveChat);
    } else if (preservedPreference_.automaticProtocol()) {
        // The automatic protocol is already in use, so switching to it cannot be suggested and
        // live chat is offered instead.
        setAdvice("troubleshoot.account.active.title", "troubleshoot.account.active.message",
                  "troubleshoot.account.active.button.primary", Action::liveChat);
    } else {
        setAdvice("troubleshoot.switch.automatic.protocol.title",
                  "troubleshoot.switch.automatic.protocol.message",
                  "troubleshoot.switch.automatic.protocol.button.primary",
                  Action::openAppPreferences);
        // The help article is offered only here, as a second choice beside the protocol settings.
        if (supportArticleURL.get()) {
            secondaryButtonText = localized("troubleshoot.account.active.button.tertiary");
            secondaryAction = Action::activeTertiary;
        } else {
            secondaryButtonText = localized("troubleshoot.account.active.button.primary");
        }
    }
    // All three pieces of advice for an active account report the same "switch" result, including
    // the two that lead to live chat.
    trackResult(Result::switchServer);
}

void TroubleshootModel::dismiss() {
    // The model closes nothing itself; the pages observing this notification do.
    platform::NotificationCenter::defaultCenter().post(dismissTroubleshootNotification);
}

void TroubleshootModel::perform(Action action) {
    switch (action) {
    case Action::none:
        return;
    case Action::cancel:
        trackSolution(Solution::cancel);
        dismiss();
        return;
    case Action::renewNow:
        trackSolution(Solution::renew);
        // The id remembered at the check comes first, because an expired account no longer has a
        // stored one; the current id serves when none was remembered. The sheet is not dismissed
        // after this action.
        Workspace::shared()->openURL(
            user_.memberAreaURL(AppLink::renew, std::nullopt,
                                checkedAccountUuid_ ? checkedAccountUuid_ : user_.uuid()));
        return;
    case Action::liveChat:
        trackSolution(Solution::contactLivechat);
        SupportPages::openLiveChat();
        dismiss();
        return;
    // Opens the same page as liveChat, but reports "contact support" and leaves the sheet open.
    case Action::disablePrimary:
        trackSolution(Solution::contactSupport);
        SupportPages::openLiveChat();
        return;
    case Action::invalidPrimary:
        trackSolution(Solution::logout);
        // The facade is null when no factory was given or when it has no engine to answer with;
        // the logout is called in either case.
        VelmoraService::logout(c_.makeZeph ? c_.makeZeph() : nullptr, User(), ErrorSender(),
                               EventTracker());
        return;
    case Action::activePrimary:
    case Action::resolutionPrimary:
        trackSolution(Solution::switchLocation);
        // The notification carries the tab to show, and the sheet is dismissed after it is posted.
        platform::NotificationCenter::defaultCenter().post(appShowControllerNotification,
                                                           AppMainTab::Locations);
        dismiss();
        return;
    case Action::activeTertiary: {
        // Read when the button is pressed, so an error set after the advice was shown changes
        // which article opens.
        const auto link = supportArticleURL.get();
        if (!link)
            return; // without an article: no report, no dismissal
        trackSolution(Solution::contactSupport);
        Workspace::shared()->openURL(*link);
        dismiss();
        return;
    }
    case Action::openAppPreferences:
        trackSolution(Solution::switchProtocol);
        // Without the callback no settings open, but the solution is still reported and the sheet
        // dismissed.
        if (c_.showProtocolSettings)
            c_.showProtocolSettings();
        dismiss();
        return;
    }
}

void TroubleshootModel::trackResult(Result result) {
    // Works on a copy, so "result" never gets into the stored properties and the later click
    // reports do not carry it. With no stored properties, the event holds "result" alone.
    auto properties = utcProperties_.value_or(EventTracker::Properties{});
    properties["result"] = rawValue(result);
    eventTracker_.track(EventTracker::Event::completeTroubleshoot, properties);
}

void TroubleshootModel::trackSolution(Solution solution) {
    auto properties = utcProperties_.value_or(EventTracker::Properties{});
    properties["solution"] = rawValue(solution);
    eventTracker_.track(EventTracker::Event::clickCtaTroubleshoot, properties);
}
