/*
 * Plays the account API from a list of logins held in memory, each with its VPN accounts. A
 * request first passes its path's rule, method before parameters; only then does answer take the
 * mutex and call the path's handler, which reads the logins and wraps its result in the
 * header-and-body envelope. The handlers therefore neither lock nor check that a parameter is
 * there. Sign-in hands out the uuid and user names by which later requests find an account. The
 * password key and the version offer are set from outside under the same mutex.
 */
#include "devservice/routes/AccountServer.h"

#include "platform/crypto/Crypto.h"
#include "platform/http/HttpBody.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>

namespace devservice {

namespace {

using platform::json::Json;

// Required of every path in rules(), even those whose own list is empty.
constexpr std::array<const char*, 6> commonKeys = {"device_type",  "app_version",  "device_id",
                                                   "release_type", "device_model", "locale"};

struct PathRule {
    const char* method;
    std::vector<const char*> parameters; // beside the common ones
};

// The paths answered here; for others answer returns nothing and the caller falls back to its own
// reply. A path added here also needs a branch in answer, whose last line otherwise replies with
// an IP address.
const std::map<std::string, PathRule>& rules() {
    static const std::map<std::string, PathRule> table = {
        {"/user/login", {"POST", {"username", "password"}}},
        {"/user/accountinfo", {"GET", {"username", "uuid"}}},
        {"/user/accountstatus", {"GET", {"uuid"}}},
        {"/user/profile", {"GET", {"username", "uuid"}}},
        {"/user/dedicatedipdetail", {"GET", {"username", "uuid"}}},
        {"/user/portforwarding", {"GET", {"username", "uuid", "addon_status"}}},
        {"/user/killsession", {"POST", {"username", "uuid", "server_ip"}}},
        {"/user/referafriend", {"POST", {"username", "uuid"}}},
        {"/rollout/checkupdate", {"POST", {}}},
        {"/user/ipaddress", {"GET", {}}},
        {"/device/setupotherdevices", {"GET", {}}},
        {"/user/zendeskticket", {"POST", {"message", "uuid"}}},
    };
    return table;
}

// The code goes both into the envelope and into the HTTP status.
Response badRequest(const std::string& message) {
    return accountEnvelope(400, message, 400);
}

// The parameters of a request: the JSON object body of a POST, the query of a GET.
std::optional<Json> parametersOf(const Request& request) {
    if (request.method == "POST") {
        auto body = platform::json::tryParse(request.body);
        // An array or a bare value is valid JSON but has no named parameters, so it counts as
        // unreadable.
        if (!body || !body->is_object())
            return std::nullopt;
        return body;
    }
    auto fields = platform::formDecode(request.query);
    if (!fields)
        return std::nullopt;
    // The query becomes the same kind of object as a POST body, so the checks and handlers need
    // not know the method.
    Json object = Json::object();
    for (const auto& [key, value] : *fields)
        object[key] = value;
    return object;
}

// Throws when the key is missing or not a string. answer has checked both for the common keys and
// the path's own, so a handler may ask only for those.
std::string text(const Json& parameters, const char* key) {
    return parameters.at(key).get<std::string>();
}

// login builds the same seven fields itself, so a field added here does not appear in the sign-in
// reply.
Json accountStatusJson(const AccountServer::VpnAccount& account) {
    return {{"username", account.username},          {"status", account.status},
            {"expiry_date", account.expiryDate},     {"expiry_reason", account.expiryReason},
            {"billing_cycle", account.billingCycle}, {"payment_gateway", account.paymentGateway},
            {"hosting_id", account.hostingId}};
}

// RSA PKCS #1 v1.5 encryption with the public half of a DER PKCS #1 private key.
std::optional<std::string> encryptFor(const std::string& privateKeyBase64,
                                      const std::string& plain) {
    const auto der = platform::crypto::base64DecodeStrict(privateKeyBase64);
    if (!der || der->empty())
        return std::nullopt;
    // d2i_PrivateKey moves the pointer it is given past what it read, so it gets a copy and der
    // keeps its own.
    const unsigned char* cursor = der->data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(der->size())),
        EVP_PKEY_free);
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    // The first EVP_PKEY_encrypt call has no output buffer and only reports the room needed: the
    // size of the RSA modulus, 256 bytes for a 2048-bit key.
    std::size_t length = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(plain.data());
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, input, plain.size()) <= 0)
        return std::nullopt;
    platform::crypto::Bytes cipher(length);
    // Fails when the text is too long for the key: this padding takes at least 11 bytes, so a
    // 2048-bit key holds at most 245. The padding is random, so the same password gives a
    // different result each time.
    if (EVP_PKEY_encrypt(context.get(), cipher.data(), &length, input, plain.size()) <= 0)
        return std::nullopt;
    // The second call sets length to the bytes really written, which may be fewer than the room it
    // asked for.
    cipher.resize(length);
    return platform::crypto::base64Encode(cipher);
}

// A 32-pixel screen glyph as a PNG, Base64-encoded: light (#E6E6EB) for the dark appearance,
// dark (#282830) for the light one, so that each stands out from its card.
std::string iconBase64(bool dark) {
    return dark ? "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAARElEQVR42mNgGAWjYDCBZ89e/6cHHvwOoHUIjz"
                  "pg1AGjDhh1wKgDRh0w+B0wctsDlLSeBrz5NrwdMKBxPSgcMAqGNQAA3KzmTxKb1uQAAAAASUVORK5CYII="
                : "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAQ0lEQVR42mNgGAWjYDABDQ2D//TAg98BtA7hUQ"
                  "eMOmDUAaMOGHXAqAMGvwNGbnuAktbTgDffhrcDBjSuB4UDRsGwBgA0PitIQvw4xQAAAABJRU5ErkJggg==";
}

} // namespace

// The response code in the header and the HTTP status are independent, so a refusal can carry a
// code of its own such as 1002. Without a body the "body" key is left out; an empty object is
// still written as {}.
Response accountEnvelope(std::int64_t code, const std::string& message, int status,
                         const std::optional<Json>& body) {
    Json reply = {{"header", {{"response_code", code}, {"message", message}}}};
    if (body)
        reply["body"] = *body;
    return Response::json(reply, status);
}

// The constructor builds the demo login from this and demoSignIn, so what they return is what
// signs in.
AccountServer::SignIn AccountServer::demoEmailSignIn() {
    return {"demo@velmora.test", "velmora-demo"};
}

AccountServer::SignIn AccountServer::demoSignIn() {
    return {"velmora-demo", "demo-vpn-pass"};
}

// Creates two logins that cover different cases: a migrated one with two VPN accounts and one that
// is not migrated, with a single account. Fields not named here keep the defaults of their
// structs. No lock is needed, since no other thread can have the object yet.
AccountServer::AccountServer() {
    Login demo{.email = demoEmailSignIn().username,
               .password = demoEmailSignIn().password,
               .clientId = 4242,
               .uuid = "0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01",
               .cloudToken = "demo-cloud-token",
               .migrated = true,
               .accounts = {}};
    // dedicatedIp is one string of address, host and country separated by spaces, which the
    // handler of the same name splits again.
    VpnAccount first{.username = demoSignIn().username,
                     .password = demoSignIn().password,
                     .hostingId = "881",
                     .dedicatedIp = "198.51.100.20 us-ded-1.velmora.test us",
                     .portForwarding = true};
    VpnAccount second{.username = "velmora-second",
                      .password = "second-vpn-pass",
                      .billingCycle = "Annually",
                      .paymentGateway = "paypal",
                      .expiryDate = "2026-06-30",
                      .hostingId = "882",
                      .invitesAvailable = 0,
                      .invitesSent = 12};
    // The order counts: a sign-in by e-mail lists the accounts as they stand here.
    demo.accounts = {first, second};
    logins_.push_back(std::move(demo));
    logins_.push_back(Login{.email = "legacy@velmora.test",
                            .password = "legacy-pass",
                            .clientId = 4343,
                            .uuid = "5b1d2f0a-8c3e-4d6f-a1b2-c3d4e5f60718",
                            .cloudToken = "legacy-cloud-token",
                            .migrated = false,
                            .accounts = {VpnAccount{.username = "velmora-legacy",
                                                    .password = "legacy-vpn-pass",
                                                    .hostingId = "883"}}});
}

void AccountServer::addLogin(Login login) {
    std::lock_guard lock(mutex_);
    // Added at the end, so when two logins share an e-mail address the earlier one answers the
    // sign-in.
    logins_.push_back(std::move(login));
}

std::optional<std::string> AccountServer::uuidForCloudToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    // A login without a cloud token is skipped, or an empty token would match it.
    for (const auto& login : logins_)
        if (!login.cloudToken.empty() && login.cloudToken == token)
            return login.uuid;
    return std::nullopt;
}

void AccountServer::setPasswordKey(const std::string& privateKeyBase64) {
    std::lock_guard lock(mutex_);
    // The key is not examined here; one that cannot be decoded shows only later, as a 500 from
    // accountInfo.
    passwordKey_ = privateKeyBase64;
}

void AccountServer::setVersionOffer(std::optional<Json> offer) {
    std::lock_guard lock(mutex_);
    // An empty optional withdraws the offer, and checkUpdate again answers with the asking
    // program's own version.
    versionOffer_ = std::move(offer);
}

// Checks run from the general to the particular and the first failure is the one reported: a GET
// of "/user/login" gets "/user/login wants POST" whatever its parameters are.
std::optional<Response> AccountServer::answer(const std::string& path, const Request& request,
                                              const std::string& webBase) const {
    const auto rule = rules().find(path);
    if (rule == rules().end())
        return std::nullopt;
    // HEAD is held to the rule for GET. parametersOf reads the query for both, as it takes the
    // body only for POST.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    if (method != rule->second.method)
        return badRequest(path + " wants " + rule->second.method);
    const auto parameters = parametersOf(request);
    if (!parameters)
        return badRequest("the parameters are not readable");
    // A value of another type counts as missing, so a JSON body with "device_id": 5 is refused.
    // This is what lets text read without checks.
    for (const char* key : commonKeys)
        if (!parameters->contains(key) || !(*parameters)[key].is_string())
            return badRequest(std::string("missing common parameter ") + key);
    for (const char* key : rule->second.parameters)
        if (!parameters->contains(key) || !(*parameters)[key].is_string())
            return badRequest(std::string("missing parameter ") + key);

    // Held until the handler has built its response, because handlers follow pointers into logins_
    // and supportTicket adds to tickets_. A handler must not call a public method that locks, such
    // as tickets, or it would wait for itself.
    std::lock_guard lock(mutex_);
    if (path == "/user/login")
        return login(*parameters);
    if (path == "/user/accountinfo")
        return accountInfo(*parameters);
    if (path == "/user/accountstatus")
        return accountStatus(*parameters);
    if (path == "/user/profile")
        return profile(*parameters);
    if (path == "/user/dedicatedipdetail")
        return dedicatedIp(*parameters);
    if (path == "/user/portforwarding")
        return portForwarding(*parameters);
    if (path == "/user/referafriend")
        return referAFriend(*parameters);
    if (path == "/rollout/checkupdate")
        return checkUpdate(*parameters, webBase);
    if (path == "/device/setupotherdevices")
        return setupDevices();
    if (path == "/user/zendeskticket")
        return supportTicket(*parameters);
    // The account must exist, but no sessions are kept: server_ip is required by the rule and has
    // no effect on the answer.
    if (path == "/user/killsession") {
        if (!find(text(*parameters, "username"), text(*parameters, "uuid")))
            return accountEnvelope(404, "No session found for this account");
        return accountEnvelope(200, "Session ended", 200, Json::object());
    }
    // Only "/user/ipaddress" gets here, as each other path in rules() has returned above. The
    // address is a fixed one from a range reserved for documentation.
    return accountEnvelope(200, "OK", 200, Json{{"ip_address", "203.0.113.7"}});
}

// Both values must belong to the same login: a known user name with another login's uuid finds
// nothing. The pointers lead into logins_, so they may be used only while answer holds the mutex.
std::optional<AccountServer::Found> AccountServer::find(const std::string& username,
                                                        const std::string& uuid) const {
    for (const auto& login : logins_)
        if (login.uuid == uuid)
            for (const auto& account : login.accounts)
                if (account.username == username)
                    return Found{&login, &account};
    return std::nullopt;
}

// Accepts either the login's e-mail address with the login's password, or a VPN user name with
// that account's own password. The first login that matches the name decides; a wrong password
// ends the search there.
Response AccountServer::login(const Json& parameters) const {
    const std::string name = text(parameters, "username");
    const std::string password = text(parameters, "password");
    auto lower = [](std::string value) {
        // The character goes through unsigned char because std::tolower is undefined for negative
        // values other than EOF.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return value;
    };
    for (const auto& login : logins_) {
        std::vector<const VpnAccount*> order;
        std::string method;
        bool passwordMatches = false;
        // E-mail addresses are compared without regard to case, VPN user names below exactly.
        if (lower(login.email) == lower(name)) {
            method = "email";
            passwordMatches = platform::crypto::constantTimeEquals(login.password, password);
            for (const auto& account : login.accounts)
                order.push_back(&account);
        } else {
            for (const auto& account : login.accounts)
                if (account.username == name) {
                    method = "username";
                    passwordMatches =
                        platform::crypto::constantTimeEquals(account.password, password);
                    order.push_back(&account);
                }
            // The account that signed in comes first, then the others in stored order:
            // "velmora-second" gets itself and then "velmora-demo". Comparing addresses leaves out
            // the one already listed, and an empty order means that no user name matched.
            for (const auto& account : login.accounts)
                if (!order.empty() && &account != order.front())
                    order.push_back(&account);
        }
        // method is set only when the name matched, so empty means this login is not the one.
        if (method.empty())
            continue;
        // A wrong password has code 1002 and an unknown name 1003, so the client can tell them
        // apart.
        if (!passwordMatches)
            return accountEnvelope(1002, "The user name or password is incorrect.");
        Json usernames = Json::array();
        for (const auto* account : order) {
            usernames.push_back({{"username", account->username},
                                 {"status", account->status},
                                 {"billing_cycle", account->billingCycle},
                                 {"payment_gateway", account->paymentGateway},
                                 {"expiry_date", account->expiryDate},
                                 {"expiry_reason", account->expiryReason},
                                 {"hosting_id", account->hostingId}});
        }
        // The uuid and the listed user names are what the other account requests send back, and
        // uuidForCloudToken leads from the token to the same uuid.
        return accountEnvelope(200, "OK", 200,
                               Json{{"client_id", login.clientId},
                                    {"uuid", login.uuid},
                                    {"is_migrated", login.migrated},
                                    {"method", method},
                                    {"vpn_usernames", usernames},
                                    {"token", login.cloudToken}});
    }
    return accountEnvelope(1003, "No account was found with this user name or e-mail address.");
}

Response AccountServer::accountInfo(const Json& parameters) const {
    const auto found = find(text(parameters, "username"), text(parameters, "uuid"));
    if (!found)
        return accountEnvelope(404, "Account not found");
    // The password leaves only encrypted, to be read with the private key given to setPasswordKey.
    // Without a usable key the answer is a 500 code rather than the plain password.
    const auto secret = encryptFor(passwordKey_, found->account->password);
    if (!secret)
        return accountEnvelope(500, "The account password cannot be sent now.");
    return accountEnvelope(200, "OK", 200, Json{{"secret", *secret}});
}

// Needs only the uuid and lists every VPN account of that login, in stored order and without the
// requested one first.
Response AccountServer::accountStatus(const Json& parameters) const {
    const std::string uuid = text(parameters, "uuid");
    for (const auto& login : logins_)
        if (login.uuid == uuid) {
            Json list = Json::array();
            for (const auto& account : login.accounts)
                list.push_back(accountStatusJson(account));
            return accountEnvelope(200, "OK", 200, Json{{"vpn_usernames", list}});
        }
    return accountEnvelope(404, "Account not found");
}

Response AccountServer::profile(const Json& parameters) const {
    const auto found = find(text(parameters, "username"), text(parameters, "uuid"));
    if (!found)
        return accountEnvelope(404, "Account not found");
    const VpnAccount& account = *found->account;
    // Stays an empty array when the account has neither add-on, so "active_addons" is always
    // present.
    Json addons = Json::array();
    // Both add-ons expire with the account, as they have no date of their own.
    if (account.dedicatedIp)
        addons.push_back({{"slug", "dedicated_ip"},
                          {"title", "Dedicated IP"},
                          {"expiry", account.expiryDate},
                          {"status", "active"}});
    if (account.portForwarding)
        addons.push_back({{"slug", "port_forwarding"},
                          {"title", "Port Forwarding"},
                          {"expiry", account.expiryDate},
                          {"status", "active"}});
    return accountEnvelope(
        200, "OK", 200,
        Json{{"client_name", "Demo User"},
             {"email", found->login->email},
             {"phone_number", ""},
             {"signup_date", "2024-01-05"},
             {"billing_cycle", account.billingCycle},
             {"expiry_date", account.expiryDate},
             {"billing_plan", account.billingCycle},
             {"status", account.status},
             {"grace_period_expiry", ""},
             {"grace_period", 0},
             {"days_remaining", 0},
             {"desired_outcome", 0},
             {"renewal_invoice_generated", 0},
             {"client_type", "paid"},
             {"hosting_id", account.hostingId},
             {"payment_gateway",
              {{"name", account.paymentGateway}, {"recurring_gateway", 1}, {"auto_recurring", 1}}},
             {"active_addons", addons},
             {"referral_link", "https://www.velmora.test/invite/" + account.hostingId}});
}

Response AccountServer::dedicatedIp(const Json& parameters) const {
    const auto found = find(text(parameters, "username"), text(parameters, "uuid"));
    // An unknown account and one without a dedicated IP get the same answer.
    if (!found || !found->account->dedicatedIp)
        return accountEnvelope(404, "This account has no dedicated IP.");
    std::istringstream fields(*found->account->dedicatedIp);
    std::string ip, host, country;
    fields >> ip >> host >> country;
    return accountEnvelope(
        200, "OK", 200,
        Json{{"dedicated_ip_detail", {{"ip", ip}, {"host", host}, {"country_iso", country}}}});
}

Response AccountServer::portForwarding(const Json& parameters) const {
    const auto found = find(text(parameters, "username"), text(parameters, "uuid"));
    if (!found)
        return accountEnvelope(404, "Account not found");
    // One flag sets all the fields that depend on it, so they agree: with the add-on everything is
    // blocked except the listed ports, without it everything is blocked and the list is empty.
    const bool active = found->account->portForwarding;
    return accountEnvelope(200, "OK", 200,
                           Json{{"open_all_ports", false},
                                {"block_all_ports", !active},
                                {"block_all_ports_except", active},
                                {"ports", active ? "8080,25565" : ""},
                                {"status", active ? "active" : "disabled"},
                                {"expiry_date", found->account->expiryDate}});
}

Response AccountServer::referAFriend(const Json& parameters) const {
    const auto found = find(text(parameters, "username"), text(parameters, "uuid"));
    if (!found)
        return accountEnvelope(404, "Account not found");
    // The link is built from the hosting id just as in profile, so both replies show the same one;
    // a change belongs in both places.
    return accountEnvelope(
        200, "OK", 200,
        Json{{"invites_available", found->account->invitesAvailable},
             {"invites_sent", found->account->invitesSent},
             {"referral_link", "https://www.velmora.test/invite/" + found->account->hostingId}});
}

Response AccountServer::checkUpdate(const Json& parameters, const std::string& webBase) const {
    // An offer is sent as it was set, in place of the whole body, so it must itself hold every
    // field the client reads.
    if (versionOffer_)
        return accountEnvelope(200, "OK", 200, *versionOffer_);
    // Repeating the program's own version means there is nothing newer: a program at 2.0.0 is told
    // that 2.0.0 is live. app_version is a common parameter, so it is present although this path
    // lists none of its own.
    return accountEnvelope(200, "OK", 200,
                           Json{{"live_version", text(parameters, "app_version")},
                                {"forced_version", "0.0.0"},
                                {"release_notes_url", webBase + "/release-notes"}});
}

std::vector<AccountServer::Ticket> AccountServer::tickets() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, which later tickets do not change.
    return tickets_;
}

Response AccountServer::supportTicket(const Json& parameters) const {
    const std::string uuid = text(parameters, "uuid");
    const std::string message = text(parameters, "message");
    // The rule only ensures that the message is a string, so an empty one has to be refused here.
    if (message.empty())
        return badRequest("the message is empty");
    const bool known = std::any_of(logins_.begin(), logins_.end(),
                                   [&](const Login& login) { return login.uuid == uuid; });
    if (!known)
        return accountEnvelope(404, "Account not found");
    // Numbers follow the count of stored tickets: the first is 1001, the second 1002. They stay
    // unique because tickets are only ever added, and because answer holds the mutex between
    // reading the size and adding the ticket.
    const std::int64_t id = 1001 + static_cast<std::int64_t>(tickets_.size());
    tickets_.push_back({id, uuid, message});
    return accountEnvelope(
        200, "OK", 200,
        Json{{"ticket_id", id},
             {"url", "https://www.velmora.test/applinks/ticketdetails?id=" + std::to_string(id)}});
}

// The same list for everybody, made without the logins. Each device carries the same pair of
// icons, one per appearance, and the client picks by its theme.
Response AccountServer::setupDevices() {
    Json devices = Json::array();
    for (const auto& [title, page] :
         std::vector<std::pair<std::string, std::string>>{{"Windows", "windows"},
                                                          {"Android", "android"},
                                                          {"iPhone and iPad", "ios"},
                                                          {"Router", "router"}})
        devices.push_back({{"url", "https://www.velmora.test/setup/" + page},
                           {"title", title},
                           {"dark_x2", iconBase64(true)},
                           {"light_x2", iconBase64(false)}});
    return accountEnvelope(200, "OK", 200, Json{{"setup_devices", devices}});
}

} // namespace devservice
