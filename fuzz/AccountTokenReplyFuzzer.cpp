// The OAuth token server's reply to the application's client-credential request, as the access
// token interceptor reads it: decoded, stored for its scope (in an in-memory keychain here), read
// back as it was received, and put on a gateway request. A reply that does not decode becomes
// the application error that the request fails with.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchDirectory.h"
#include "fuzz/support/ScratchSettings.h"

#include "app/core/AccessTokenInterceptor.h"
#include "app/core/ApplicationError.h"
#include "app/core/Host.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"

#include <optional>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::scratchDefaults();
    // The "Token" digest reads a salt from the keys file; there is none (the salt is empty).
    VelmoraKeys::setKeysFile(fuzzsupport::scratchDirectory() / "VelmoraKeys.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<AccessToken> token;
    try {
        token = AccessToken::decode(std::string(fuzzsupport::text(data, size)));
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
        return 0;
    }
    const AccessTokenInterceptor interceptor(AccessTokenScope::User,
                                             AppPreferences(fuzzsupport::scratchDefaults()));
    fuzzsupport::require(interceptor.storeAccessToken(*token).retry,
                         "a decoded token is stored and the request retried");
    fuzzsupport::require(interceptor.appPreference.accessToken(AccessTokenScope::User) ==
                             token->accessToken,
                         "a stored token reads back as it was received");
    platform::HttpRequest request;
    request.url = rawValue(Host::AuthenticatedTarvex) + "/v1/profile?username=fuzz";
    interceptor.adapt(std::move(request));
    return 0;
}
