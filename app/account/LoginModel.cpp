/*
 * Runs the sign-in: sends the typed credentials, decodes the reply and either stores the account
 * or completes with a LoginError. An Attempt carries the typed values and the completion through
 * the whole chain, from login() over handleLoginReply() and, where needed, the VPN password fetch
 * to finishLogin(). Results are written to the user preferences, the engine, the error reports and
 * the analytics. The account switch reuses the credential, identification and password steps.
 */
#include "app/account/LoginModel.h"

#include "app/core/AppPreferences.h"
#include "app/core/ApplicationError.h"
#include "app/core/StringHelpers.h"
#include "platform/json/Json.h"
#include "platform/log/LogText.h"

namespace pjson = platform::json;
using platform::json::Json;

namespace {

// Turns a text member into an enum case. A text that no case has throws, which rejects the whole
// reply instead of going on with a guessed value.
template <class E> E rawCase(const Json& json, std::string_view key) {
    const std::string text = pjson::getString(json, key);
    const auto value = fromRawValue<E>(text);
    if (!value)
        throw pjson::DecodeError(std::string(key),
                                 "unknown value \"" + platform::excerpt(text) + "\"");
    return *value;
}

// Takes texts only; callers add numbers such as the client id or an error code afterwards. A key
// given twice keeps its last value.
EventTracker::Properties
textProperties(std::initializer_list<std::pair<const std::string, std::string>> entries) {
    EventTracker::Properties properties;
    for (const auto& [key, value] : entries)
        properties[key] = value;
    return properties;
}

} // namespace

const std::array<std::string_view, 6>& LoginModel::LoginAPIResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 6> keys = {
        "client_id", "uuid", "is_migrated", "method", "vpn_usernames", "token"};
    return keys;
}

const std::array<std::string_view, 1>& LoginModel::PasswordAPIResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"secret"};
    return keys;
}

void from_json(const Json& json, LoginModel::LoginAPIResponseModel& reply) {
    reply.clientId = pjson::getInt64(json, "client_id");
    reply.uuid = pjson::getString(json, "uuid");
    reply.migrated = pjson::getBool(json, "is_migrated");
    reply.method = rawCase<LoginModel::Method>(json, "method");
    const auto& list = pjson::requireObjectArray(json, "vpn_usernames");
    // Without this, decoding into a reply that already has entries would append to them. An empty
    // array decodes well; handleLoginReply() deals with it.
    reply.usernames.clear();
    for (const Json& entry : list) {
        reply.usernames.push_back(
            {pjson::getString(entry, "username"), rawCase<User::Status>(entry, "status"),
             pjson::getString(entry, "billing_cycle"), pjson::getString(entry, "payment_gateway"),
             pjson::getString(entry, "expiry_date"), pjson::getString(entry, "expiry_reason"),
             pjson::getString(entry, "hosting_id")});
    }
    reply.cloudToken = pjson::getString(json, "token");
}

void from_json(const Json& json, LoginModel::PasswordAPIResponseModel& reply) {
    reply.secret = pjson::getString(json, "secret");
}

// The engine may be null and is tested before use. The networking layer and the credentials
// handler are used without a test, so both must be given.
LoginModel::LoginModel(std::shared_ptr<Networking> networkingManager,
                       PreservedPreferences preference, User userPreference,
                       ErrorSender errorSender, EventTracker eventTracker,
                       std::shared_ptr<ZephControl> zeph,
                       std::unique_ptr<InvalidCredentialsHandlerProtcol> invalidCredentialsHandler)
    : networkingManager_(std::move(networkingManager)), preference_(std::move(preference)),
      userPreference_(std::move(userPreference)), errorSender_(std::move(errorSender)),
      eventTracker_(std::move(eventTracker)), zeph_(std::move(zeph)),
      invalidCredentialsHandler_(std::move(invalidCredentialsHandler)) {}

std::shared_ptr<LoginModel> makeLoginModel(std::shared_ptr<Networking> networkingManager,
                                           User userPreference, ErrorSender errorSender,
                                           EventTracker eventTracker,
                                           PreservedPreferences preference,
                                           std::shared_ptr<ZephControl> zeph) {
    // Has to be owned by a shared_ptr, because login() and the password steps call
    // shared_from_this().
    auto model = std::make_shared<LoginModel>(std::move(networkingManager), std::move(preference),
                                              std::move(userPreference), std::move(errorSender),
                                              std::move(eventTracker), std::move(zeph),
                                              std::make_unique<InvalidCredentialsHandler>());
    model->loadStoredCredentials();
    return model;
}

std::string LoginModel::loginKind(std::string_view typedName) {
    // An "@" anywhere decides: "user1" is a username, "user1@host" an email. In this file the
    // answer is used only for analytics, not to choose how to log in.
    return typedName.find('@') == std::string_view::npos ? "username" : "email";
}

void LoginModel::loadStoredCredentials() {
    username = userPreference_.loginUsername();
    password = userPreference_.loginPassword();
}

// Trims spaces and tabs from the name and writes it back, so a later login() sends the trimmed
// form: "  bob " becomes "bob". The password is only tested for being empty, as blanks may belong
// to it. A name that was never set stays unset instead of becoming an empty text.
bool LoginModel::validate() {
    std::string name = username.get().value_or("");
    const auto first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first);
    // For an empty name find_last_not_of() gives npos, and npos + 1 wraps to 0, so the erase
    // starts at 0 and is harmless.
    name.erase(name.find_last_not_of(" \t") + 1);
    if (username.get())
        username = name;
    return !name.empty() && !password.get().value_or("").empty();
}

// Login

void LoginModel::login(LoginCompletion completion) {
    // Copies what was typed, since the fields can change or be cleared while the request runs;
    // later steps read the attempt, not the fields.
    Attempt attempt{username.get().value_or(""), password.get().value_or(""),
                    std::move(completion)};
    const RequestParameters parameters = {{"username", attempt.typedName},
                                          {"password", attempt.typedPassword}};
    // Happens before the request goes out, so a refused login does not bring back what was
    // cleared.
    User().clearOnLogout();
    networkingManager_->request<LoginAPIResponseModel>(
        networkingManager_->makeURL(Endpoint::login), Endpoint::login, platform::HttpMethod::Post,
        mergeParameters(parameters, ParameterKind::common),
        [self = shared_from_this(),
         attempt](platform::objectstore::Result<LoginAPIResponseModel> result) {
            self->handleLoginResult(attempt, std::move(result));
        });
}

void LoginModel::handleLoginResult(const Attempt& attempt,
                                   platform::objectstore::Result<LoginAPIResponseModel> result) {
    if (result.ok()) {
        handleLoginReply(attempt, result.value());
        return;
    }
    const platform::Error& error = result.error();
    // The mapping also counts the rejection, so it must run exactly once for each failed reply.
    attempt.completion(mapLoginError(error));
    eventTracker_.track(
        EventTracker::Event::loginFailed,
        textProperties({{"login_via", loginKind(attempt.typedName)}, {"reason", error.message}}));
}

// Only codes 1002 and 1003 reach the counter, as the test stops before recordFailure() for others.
// With the default handler, the answers 1002, 1003, 500, 1002 count as 1, 2, not counted, 3: the
// first three give ApiError with the server's message and the fourth gives InvalidCredentials.
LoginError LoginModel::mapLoginError(const platform::Error& error) {
    if (error.code == 1111)
        return LoginError::unableToFetchPassword(errorDescription(error));
    if ((error.code == 1002 || error.code == 1003) && invalidCredentialsHandler_->recordFailure())
        return LoginError::invalidCredentials();
    return LoginError::apiError(error.message);
}

void LoginModel::handleLoginReply(const Attempt& attempt, const LoginAPIResponseModel& reply) {
    const std::string method(rawValue(reply.method));
    if (reply.usernames.empty()) {
        EventTracker::Properties properties =
            textProperties({{"login_via", loginKind(attempt.typedName)}, {"method", method}});
        properties["client_id"] = reply.clientId;
        eventTracker_.track(EventTracker::Event::credentialsNotFound, properties);
        attempt.completion(LoginError::noUsername());
        return;
    }
    // The first account stands for the login in all that follows; the others matter only for their
    // number and for the stored list.
    const auto& candidate = reply.usernames.front();
    // Nothing of an unmigrated account's reply is stored; the completion gets all it needs in the
    // error's details.
    if (!reply.migrated) {
        attempt.completion(
            LoginError::notMigrated({attempt.typedName, candidate.username, reply.uuid, method}));
        // Cleared after the completion has run, so anything it writes to these fields is lost.
        username = std::nullopt;
        password = std::nullopt;
        return;
    }
    // Stored before the ways part, so the token remains even if the password fetch fails or an
    // account must still be chosen.
    userPreference_.setCloudToken(reply.cloudToken);
    // The typed password is provisional: it is right for a login by username, and
    // handlePasswordResult() replaces it with the fetched one otherwise.
    AccountDetails details{candidate.username,       attempt.typedPassword, reply.uuid,
                           reply.clientId,           candidate.status,      candidate.billingCycle,
                           candidate.paymentGateway, candidate.expiryDate,  candidate.expiryReason,
                           candidate.hostingId};
    // Remembers what was typed, not the VPN account's name, and does so even if a later step
    // fails.
    if (userPreference_.rememberMe()) {
        userPreference_.setLoginUsername(attempt.typedName);
        userPreference_.setLoginPassword(attempt.typedPassword);
    }
    // A username login already has the VPN password, namely the typed one. Any other method needs
    // it fetched, which is possible at once only with a single account; with two or more, the user
    // has to choose first.
    if (reply.method == Method::Username) {
        completeLogin(attempt, reply, std::move(details));
    } else if (reply.usernames.size() == 1) {
        // The callback takes copies because attempt, reply and details are gone by the time the
        // password arrives.
        fetchVpnPassword(candidate.username, reply.uuid,
                         [self = shared_from_this(), attempt, reply, details](PasswordResult r) {
                             self->handlePasswordResult(attempt, reply, details, std::move(r));
                         });
    } else {
        // The login stops half-way here: ids, the first account's status and the list are stored,
        // but no credentials, and the signed-in flag is not set.
        storeIds(reply);
        storeVpnAccounts(reply.usernames);
        eventTracker_.track(
            EventTracker::Event::multipleCredentialsFound,
            textProperties({{"login_via", loginKind(attempt.typedName)}, {"method", "email"}}));
        attempt.completion(LoginError::multipleUsernames());
    }
}

// A text in the result is the clear password and completes the login; otherwise the result holds
// the error. On that path no ids or credentials are stored and the user is not marked as signed
// in.
void LoginModel::handlePasswordResult(const Attempt& attempt, const LoginAPIResponseModel& reply,
                                      const AccountDetails& details, PasswordResult result) {
    if (auto* clear = std::get_if<std::string>(&result)) {
        AccountDetails withPassword = details;
        withPassword.password = std::move(*clear);
        completeLogin(attempt, reply, std::move(withPassword));
        return;
    }
    const LoginError& error = std::get<LoginError>(result);
    EventTracker::Properties properties =
        textProperties({{"login_via", loginKind(attempt.typedName)},
                        {"username", details.vpnUsername},
                        {"method", std::string(rawValue(reply.method))},
                        {"reason", error.localizedDescription()}});
    // A number beside the texts, for example 1 when the fetch failed and 2 when the decryption
    // did.
    properties["code"] = error.code();
    eventTracker_.track(EventTracker::Event::failFetchAccountInfo, properties);
    finishLogin(attempt, reply.method, error);
}

// The ids are stored before anything that reports them, and the user is identified once, with
// the new ids, before the signed-in flag announces the login.
void LoginModel::completeLogin(const Attempt& attempt, const LoginAPIResponseModel& reply,
                               AccountDetails details) {
    storeIds(reply);
    storeVpnCredentials(details.vpnUsername, details.password);
    storeVpnAccounts(reply.usernames);
    userPreference_.setStatus(details.status);
    userPreference_.setBillingCycle(details.billingCycle);
    userPreference_.setPaymentGateway(details.paymentGateway);
    userPreference_.setExpiryDate(details.expiryDate);
    userPreference_.setExpiryReason(details.expiryReason);
    userPreference_.setHostingId(details.hostingId);
    identify(details.hostingId, details.vpnUsername);
    userPreference_.setLoggedIn(true);
    finishLogin(attempt, reply.method, std::nullopt);
}

void LoginModel::finishLogin(const Attempt& attempt, Method method,
                             std::optional<LoginError> error) {
    if (!error) {
        // Only a completed login resets the count. After two rejections and a success, the next
        // rejection is number 1 again; a failed password fetch leaves the count alone.
        invalidCredentialsHandler_->reset();
        eventTracker_.track(EventTracker::Event::loggedIn,
                            textProperties({{"method", std::string(rawValue(method))}}));
    }
    attempt.completion(std::move(error));
}

// The reply must have at least one account, as front() on an empty list is undefined;
// handleLoginReply() returns early for an empty list.
void LoginModel::storeIds(const LoginAPIResponseModel& reply) {
    userPreference_.setClientId(reply.clientId);
    userPreference_.setUuid(reply.uuid);
    userPreference_.setStatus(reply.usernames.front().status);
}

void LoginModel::storeVpnAccounts(const std::vector<LoginAPIResponseModel::Username>& usernames) {
    std::vector<VPNAccount> accounts;
    // The status is kept as its raw text here; applySwitchedAccount() turns it back into a case.
    for (const auto& entry : usernames)
        accounts.emplace_back(entry.username, std::string(rawValue(entry.status)),
                              entry.billingCycle, entry.paymentGateway, entry.expiryDate,
                              entry.expiryReason, entry.hostingId);
    preference_.setVpnAccounts(accounts);
}

void LoginModel::identify(const std::string& hostingId, const std::string& vpnUsername) {
    eventTracker_.identify(hostingId, vpnUsername, preference_.userTestGroup());
}

// VPN password

void LoginModel::fetchVpnPassword(const std::string& vpnUsername, const std::string& uuid,
                                  PasswordCompletion completion) {
    // The name and uuid go into the URL's query, as this is a GET without a body.
    const auto parameters = mergeParameters(
        RequestParameters{{"username", vpnUsername}, {"uuid", uuid}}, ParameterKind::common);
    networkingManager_->request<PasswordAPIResponseModel>(
        networkingManager_->makeURL(Endpoint::accountInfo, textParameters(parameters)),
        Endpoint::accountInfo, platform::HttpMethod::Get, std::nullopt,
        [completion = std::move(completion)](
            platform::objectstore::Result<PasswordAPIResponseModel> result) {
            // A failed request and a failed decryption stay apart as two error cases, so their
            // codes differ in analytics. The callback does not hold the model; the completion
            // passed in has to.
            if (!result.ok()) {
                completion(LoginError::unableToFetchPassword(result.error().message));
                return;
            }
            try {
                // The reply's secret is encrypted; only its decrypted form is handed on.
                completion(decryptedWithPrivateKey(result.value().secret));
            } catch (const DecryptionError& error) {
                completion(LoginError::unableToDecryptPassword(error.localizedDescription()));
            }
        });
}

// Wraps a completion so that a failed password fetch for a chosen account is recorded first; a
// success is not tracked. The result reaches the inner completion unchanged either way.
LoginModel::PasswordCompletion
LoginModel::trackAccountPasswordResult(const VPNAccount& account, PasswordCompletion completion) {
    return [self = shared_from_this(), name = account.username,
            completion = std::move(completion)](PasswordResult result) {
        if (const auto* error = std::get_if<LoginError>(&result)) {
            EventTracker::Properties properties =
                textProperties({{"login_via", loginKind(name)},
                                {"username", name},
                                {"method", "email"},
                                {"reason", error->localizedDescription()}});
            properties["code"] = error->code();
            self->eventTracker_.track(EventTracker::Event::failFetchAccountInfo, properties);
        }
        // Must come last: error points into result, which is moved from here.
        completion(std::move(result));
    };
}

// Account switch

void LoginModel::storeVpnCredentials(const std::string& vpnUsername,
                                     const std::string& vpnPassword) {
    userPreference_.setVpnUsername(vpnUsername);
    userPreference_.setVpnPassword(vpnPassword);
    // Without an engine the credentials are still stored in the preferences and sent to the error
    // reports.
    if (zeph_)
        zeph_->setZephCredential(
            zephsdk::ZephCredential::initWithUsername(vpnUsername, vpnPassword));
    // The client id is read back from the preferences, so at a login storeIds() must have run
    // before; an account switch keeps the id already stored.
    errorSender_.reportingHub->setUser(
        ReportUser{std::to_string(userPreference_.clientId()), vpnUsername});
}

// Takes over a chosen account's details. The VPN name and password are not set here, which is the
// job of storeVpnCredentials(), and the client id and uuid stay those of the login.
void LoginModel::applySwitchedAccount(const VPNAccount& account) {
    const AppPreferences appPreferences;
    if (auto recommended = appPreferences.recommendedServer()) {
        // The recommended server outlives the switch, so its favourite mark is removed and the
        // server saved again, or the mark would carry over to the new account.
        recommended->favorite = false;
        appPreferences.setRecommendedServer(recommended);
    }
    identify(account.hostingId, account.username);
    // A status text outside the four is stored as unknown.
    userPreference_.setStatus(
        fromRawValue<User::Status>(account.status).value_or(User::Status::Unknown));
    userPreference_.setBillingCycle(account.billingCycle);
    userPreference_.setPaymentGateway(account.paymentGateway);
    userPreference_.setExpiryDate(account.expiryDate);
    userPreference_.setExpiryReason(account.expiryReason);
    userPreference_.setHostingId(account.hostingId);
    // Last, so the engine updates its configuration when the new account's details are already
    // stored.
    if (zeph_)
        zeph_->updateOnDemandConfiguration();
}
