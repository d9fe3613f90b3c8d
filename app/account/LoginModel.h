#pragma once

#include "app/account/InvalidCredentialsHandler.h"
#include "app/account/LoginError.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/VPNAccount.h"
#include "app/core/ZephControl.h"
#include "platform/observable/Observable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Signs a user in against the account server: validates the typed credentials, sends the login,
// maps failures to LoginError, picks the VPN account of the login, fetches and decrypts its VPN
// password for an e-mail login, and stores the account in the User record, the per-login
// account list and the engine's credential. It also serves the account switch (the password of
// a chosen account, then its details). Used on the main queue; completions run there.
//
// Analytics never carry the typed login name: "login_via" is the kind of name typed ("email"
// when it holds an "@", else "username").
class LoginModel : public std::enable_shared_from_this<LoginModel> {
public:
    enum class Method { Username, Email };

    // The body of the login reply; every key is required.
    struct LoginAPIResponseModel {
        struct Username {
            std::string username;
            User::Status status = User::Status::Unknown;
            std::string billingCycle;
            std::string paymentGateway;
            std::string expiryDate;
            std::string expiryReason;
            std::string hostingId;
        };

        std::int64_t clientId = 0;
        std::string uuid;
        bool migrated = false;
        Method method = Method::Username;
        std::vector<Username> usernames;
        std::string cloudToken;

        static const std::array<std::string_view, 6>& codingKeys();
    };

    // The body of the account-information reply: the VPN password, encrypted for the
    // application, as Base64 text.
    struct PasswordAPIResponseModel {
        std::string secret;
        static const std::array<std::string_view, 1>& codingKeys();
    };

    // The VPN account a login ends up using.
    struct AccountDetails {
        std::string vpnUsername;
        std::string password;
        std::string uuid;
        std::int64_t clientId = 0;
        User::Status status = User::Status::Unknown;
        std::string billingCycle;
        std::string paymentGateway;
        std::string expiryDate;
        std::string expiryReason;
        std::string hostingId;
    };

    // No error: signed in (or, with MultipleUsernames, the sign-in goes on in the switcher).
    using LoginCompletion = std::function<void(std::optional<LoginError> error)>;
    // The clear VPN password, or why there is none.
    using PasswordResult = std::variant<std::string, LoginError>;
    using PasswordCompletion = std::function<void(PasswordResult result)>;

    LoginModel(std::shared_ptr<Networking> networkingManager, PreservedPreferences preference,
               User userPreference, ErrorSender errorSender, EventTracker eventTracker,
               std::shared_ptr<ZephControl> zeph,
               std::unique_ptr<InvalidCredentialsHandlerProtcol> invalidCredentialsHandler);

    platform::Observable<bool> showPassword{false};
    platform::Observable<std::optional<std::string>> username;
    platform::Observable<std::optional<std::string>> password;

    // The stored login name and password (each nothing when not stored).
    void loadStoredCredentials();
    // Trims spaces and tabs from both ends of the user name (written back); true when it is not
    // empty and a password is typed.
    bool validate();
    // Sends the login with the typed name and password (validate first).
    void login(LoginCompletion completion);
    // Fetches and decrypts the VPN password of a VPN account of the login.
    void fetchVpnPassword(const std::string& vpnUsername, const std::string& uuid,
                          PasswordCompletion completion);
    // For an account chosen in the switcher: a failure is tracked, then passed on.
    PasswordCompletion trackAccountPasswordResult(const VPNAccount& account,
                                                  PasswordCompletion completion);

    // The two steps that complete an account switch after its password was fetched.
    void storeVpnCredentials(const std::string& vpnUsername, const std::string& vpnPassword);
    void applySwitchedAccount(const VPNAccount& account);

    // Error mapping: 1111 gives UnableToFetchPassword, every third 1002/1003 InvalidCredentials,
    // anything else ApiError with the error's text.
    LoginError mapLoginError(const platform::Error& error);

    // "email" for a name with an "@", else "username".
    static std::string loginKind(std::string_view typedName);

private:
    struct Attempt {
        std::string typedName;
        std::string typedPassword;
        LoginCompletion completion;
    };

    void handleLoginResult(const Attempt& attempt,
                           platform::objectstore::Result<LoginAPIResponseModel> result);
    void handleLoginReply(const Attempt& attempt, const LoginAPIResponseModel& reply);
    void handlePasswordResult(const Attempt& attempt, const LoginAPIResponseModel& reply,
                              const AccountDetails& details, PasswordResult result);
    void completeLogin(const Attempt& attempt, const LoginAPIResponseModel& reply,
                       AccountDetails details);
    void finishLogin(const Attempt& attempt, Method method, std::optional<LoginError> error);
    void storeIds(const LoginAPIResponseModel& reply);
    void storeVpnAccounts(const std::vector<LoginAPIResponseModel::Username>& usernames);
    void identify(const std::string& hostingId, const std::string& vpnUsername);

    std::shared_ptr<Networking> networkingManager_;
    PreservedPreferences preference_;
    User userPreference_;
    ErrorSender errorSender_;
    EventTracker eventTracker_;
    std::shared_ptr<ZephControl> zeph_;
    std::unique_ptr<InvalidCredentialsHandlerProtcol> invalidCredentialsHandler_;
};

// A login model with a fresh rejected-credentials count (0 of 3) and the stored credentials
// loaded.
std::shared_ptr<LoginModel> makeLoginModel(std::shared_ptr<Networking> networkingManager,
                                           User userPreference, ErrorSender errorSender,
                                           EventTracker eventTracker,
                                           PreservedPreferences preference,
                                           std::shared_ptr<ZephControl> zeph);

template <> struct RawTexts<LoginModel::Method> {
    static constexpr std::array<std::string_view, 2> values = {"username", "email"};
};

// JSON forms of the replies (strict: a missing or mistyped key, an unknown method or account
// status, fails the whole reply).
void from_json(const platform::json::Json& json, LoginModel::LoginAPIResponseModel& reply);
void from_json(const platform::json::Json& json, LoginModel::PasswordAPIResponseModel& reply);
