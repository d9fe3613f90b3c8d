#pragma once

#include "devservice/Route.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

// The account server's own answers for the account paths, from a set of logins: each login
// (an e-mail address and password, a client id, a uuid, a cloud token) owns VPN accounts, each
// with its own VPN user name and password, status, billing data and add-ons. Two are built in:
// the demo login with its two VPN accounts (see demoSignIn) and a login that has not moved to
// e-mail sign-in yet. Tests add their own.
//
// Every request is checked before it is answered: its method, and the common parameters and
// the path's own parameters (texts) in the JSON body of a POST or the query of a GET. A request
// that fails the check is answered with the envelope code 400 and a message naming what is
// wrong. Envelope codes of the answers: 1002 a wrong password, 1003 an unknown login name, 404
// an unknown account or uuid, 500 no key to encrypt VPN passwords with. A support ticket
// ("/user/zendeskticket": "message" and "uuid") is numbered from 1001 and answered with its
// number and its page.
class AccountServer {
public:
    struct VpnAccount {
        std::string username{};
        std::string password{};
        std::string status = "active";
        std::string billingCycle = "Monthly";
        std::string paymentGateway = "stripe";
        std::string expiryDate = "2027-01-31";
        std::string expiryReason = "";
        std::string hostingId{};
        std::optional<std::string> dedicatedIp{}; // "ip host country_iso" when it has one
        bool portForwarding = false;
        std::int64_t invitesAvailable = 5;
        std::int64_t invitesSent = 0;
    };
    struct Login {
        std::string email{};
        std::string password{};
        std::int64_t clientId = 0;
        std::string uuid{};
        std::string cloudToken{};
        bool migrated = true;
        std::vector<VpnAccount> accounts{};
    };
    struct SignIn {
        std::string username;
        std::string password;
    };

    AccountServer();

    // The demo login: its e-mail address and password (several VPN accounts: the account
    // switcher opens), and its first VPN account's user name and password (signs in at once).
    static SignIn demoEmailSignIn();
    static SignIn demoSignIn();

    void addLogin(Login login);
    // The key the VPN passwords are encrypted for: the application's private key (Base64 DER,
    // PKCS #1), whose public half is used. Empty: account information answers 500.
    void setPasswordKey(const std::string& privateKeyBase64);
    // The version offer of "/rollout/checkupdate"; without one the requesting version is
    // offered, so every client is up to date.
    void setVersionOffer(std::optional<platform::json::Json> offer);

    // A support ticket the server took: its number, the login's uuid and the message.
    struct Ticket {
        std::int64_t id = 0;
        std::string uuid;
        std::string message;
    };
    // The tickets taken so far, oldest first.
    std::vector<Ticket> tickets() const;

    // The uuid of the login whose cloud token this is; nothing for any other text.
    std::optional<std::string> uuidForCloudToken(const std::string& token) const;

    // The answer to an account path, or nothing for a path this server does not answer.
    // `webBase` is where the service's web pages are (its own address): the version check's
    // release notes are there.
    std::optional<Response> answer(const std::string& path, const Request& request,
                                   const std::string& webBase = "https://www.velmora.test") const;

private:
    struct Found {
        const Login* login;
        const VpnAccount* account;
    };

    Response login(const platform::json::Json& parameters) const;
    Response accountInfo(const platform::json::Json& parameters) const;
    Response accountStatus(const platform::json::Json& parameters) const;
    Response profile(const platform::json::Json& parameters) const;
    Response dedicatedIp(const platform::json::Json& parameters) const;
    Response portForwarding(const platform::json::Json& parameters) const;
    Response referAFriend(const platform::json::Json& parameters) const;
    Response checkUpdate(const platform::json::Json& parameters, const std::string& webBase) const;
    Response supportTicket(const platform::json::Json& parameters) const;
    static Response setupDevices();
    std::optional<Found> find(const std::string& username, const std::string& uuid) const;

    mutable std::mutex mutex_;
    std::vector<Login> logins_;
    std::string passwordKey_;
    std::optional<platform::json::Json> versionOffer_;
    mutable std::vector<Ticket> tickets_;
};

// The reply envelope {"header": {"response_code", "message"}, "body"} (no body when absent).
Response accountEnvelope(std::int64_t code, const std::string& message, int status = 200,
                         const std::optional<platform::json::Json>& body = std::nullopt);

} // namespace devservice
