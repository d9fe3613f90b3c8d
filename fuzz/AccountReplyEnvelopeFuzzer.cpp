// The account server's replies as the application's client and the account models read them.
// Each input is decoded as every reply model, the way the client decodes a reply: through the
// envelope {"header": {"response_code", "message"}, "body"} with its empty-body rule, and as the
// bare body the bucket host sends. A decoding failure becomes the application error that the
// request fails with. A body the client would hand to its model then goes where the model puts
// it: the profile into the account record and settings (which read it back), the account status
// into the switcher's status line, the version offer into the version verdict, the device list
// into the links the page may open, the invitation counts into their text. Models that have a
// JSON form of their own encode and decode to themselves.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/QuietReporting.h"
#include "fuzz/support/ScratchSettings.h"

#include "app/account/AccountStatusLine.h"
#include "app/account/DedicatedIpFetch.h"
#include "app/account/KillDedicatedSessionModel.h"
#include "app/account/LoginModel.h"
#include "app/account/ProfileModel.h"
#include "app/account/PublicIpAddressLookup.h"
#include "app/account/ReferAFriendModel.h"
#include "app/account/SetupDevicesModel.h"
#include "app/account/SwitchAccountModel.h"
#include "app/account/VelmoraService.h"
#include "app/account/VersionCheck.h"
#include "app/cloud/CloudToken.h"
#include "app/core/ApiResponse.h"
#include "app/core/AppPreferences.h"
#include "app/core/ApplicationError.h"
#include "app/core/EventTracking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "platform/json/Json.h"
#include "platform/text/Utf8.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

namespace pj = platform::json;
using fuzzsupport::require;

// The body the client hands to the model: the envelope's when its code is 200, or the bucket
// host's bare reply. Nothing (with the application error made) when the reply does not decode.
template <EmptyObjectRepresentable T> std::optional<T> enveloped(const pj::Json& document) {
    try {
        auto response = ApiResponse<T>::decode(document);
        return response.header.responseCode == 200 ? std::move(response.body) : std::nullopt;
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
        return std::nullopt;
    }
}

template <EmptyObjectRepresentable T> std::optional<T> bare(const pj::Json& document) {
    try {
        return document.get<T>();
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
        return std::nullopt;
    }
}

// A model with a JSON form of its own: encoded, it decodes to what encodes the same.
template <class T> void checkJsonForm(const T& body) {
    if constexpr (requires(pj::Json & json, const T& value) { to_json(json, value); }) {
        const pj::Json once = body;
        require(pj::Json(once.get<T>()) == once, "a reply model's JSON form decodes to itself");
    }
}

// What the models make of the bodies they are given.

void use(const AccountStatusResponseModel& reply) {
    for (const auto& account : reply.vpnUsernames) {
        const auto line = accountStatusLine(account.status);
        require(line.text.empty() == (account.status == "active"),
                "only an active account has no status line");
        require(platform::text::isValidUtf8(line.text), "a status line is UTF-8");
    }
}

void use(const ProfileResponseModel& profile) {
    for (const auto* date : {&profile.expiryDate, &profile.signupDate}) {
        const auto shown = formatProfileDate(*date);
        require(shown == *date || shown.size() == 11, "a profile date is shown as it came or as "
                                                      "\"dd Mon yyyy\"");
    }
    auto& defaults = fuzzsupport::scratchDefaults();
    const User user(defaults);
    const PreservedPreferences preserved(defaults, user);
    ProfileModel model(
        nullptr, user,
        EventTracker(EventTracking::mainInstance(), AppPreferences(defaults), preserved),
        preserved);
    model.storeProfile(profile);
    require(user.signUpDate() == profile.signupDate &&
                user.billingCycle() == profile.billingCycle &&
                user.paymentGateway() == profile.paymentGateway.name &&
                user.hostingId() == profile.hostingID &&
                user.graceDaysRemaining() == profile.graceDaysRemaining &&
                user.gracePeriod() == (profile.gracePeriod != 0) &&
                user.status() ==
                    fromRawValue<User::Status>(profile.status).value_or(User::Status::Unknown) &&
                user.activeAddons() == profile.activeAddons.value_or(std::vector<ActiveAddon>{}) &&
                preserved.referralLink().value_or("") == profile.referralLink,
            "a stored profile reads back as it came");
}

void use(const VelmoraService::VersionCheckModel& offer) {
    const auto& a = offer.storeVersion;
    const auto& b = offer.forcedTillVersion;
    require(compareVersions(a, b) == -compareVersions(b, a) && compareVersions(a, a) == 0,
            "versions compare as an order");
    const int verdict = updateStatus(a, b);
    require(verdict >= 0 && verdict <= 2, "the version verdict is one of three");
}

void use(const SetupDevicesModel::Devices& devices) {
    for (const auto& device : devices.devices) {
        const auto url = SetupDevicesModel::openableURL(device);
        require(!url || (*url == device.urlString && url->size() > 8),
                "a device page opens only as the link it came with");
    }
}

void use(const ReferAFriendResponseModel& reply) {
    for (const auto count : {reply.invitesAvailable, reply.invitesSent}) {
        const auto text = ReferAFriendModel::countText(count);
        require(text.size() >= 2 && std::stoll(text) == count,
                "an invitation count is shown as the number");
    }
}

template <class T> void use(const T&) {}

template <EmptyObjectRepresentable T> void decodeAs(const pj::Json& document) {
    for (const auto& body : {enveloped<T>(document), bare<T>(document)}) {
        if (!body)
            continue;
        checkJsonForm(*body);
        use(*body);
    }
}

void decodeAsEveryType(const pj::Json& document) {
    decodeAs<LoginModel::LoginAPIResponseModel>(document);
    decodeAs<LoginModel::PasswordAPIResponseModel>(document);
    decodeAs<AccountStatusResponseModel>(document);
    decodeAs<ProfileResponseModel>(document);
    decodeAs<VelmoraService::VersionCheckModel>(document);
    decodeAs<PublicIpAddressResponseModel>(document);
    decodeAs<DedicatedIpFetch::DedicatedIpResponseModel>(document);
    decodeAs<KillDedicatedSessionModel::KillDedicatedSessionResponseModel>(document);
    decodeAs<ReferAFriendResponseModel>(document);
    decodeAs<SetupDevicesModel::Devices>(document);
    decodeAs<CloudToken>(document);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::scratchDefaults();
    fuzzsupport::installQuietReporting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<pj::Json> document;
    try {
        document = pj::parse(fuzzsupport::text(data, size));
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
        return 0;
    }
    decodeAsEveryType(*document);
    return 0;
}
