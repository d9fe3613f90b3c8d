#pragma once

#include "frameworks/ZephCore/LatencyOrdering.h"
#include "frameworks/ZephCore/TokenValidator.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/keychain/KeychainWrapper.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// The process-wide services that the host and the library share: the keychain, the user
// defaults, the main bundle, the HTTP client and the core framework's token validator and
// latency ordering. The library carries its own copy of the platform layer and of the core
// framework, so it reaches these through the host: the default accessors below are compiled into
// the code that makes the HostServices (the host's, when it fills in the facade's environment),
// so they answer the host's own instances - whatever store, defaults, bundle, validator or
// latency source the host installed, then or later. The user defaults are read and set by the
// host's code itself, as what they announce (a value that cannot be saved) goes to the
// notification centre of the code that set it.
struct HostServices {
    // The store of the library's keychain items (the default accounts' VPN passwords).
    std::function<std::shared_ptr<platform::SecretStore>()> keychain = [] {
        return platform::KeychainWrapper::defaultStore();
    };
    // A text value of the user defaults ("activeUrl"), read and set.
    std::function<std::optional<std::string>(const std::string& key)> stringDefault =
        [](const std::string& key) { return platform::UserDefaults::standard().stringForKey(key); };
    std::function<void(const std::string& key, const std::string& value)> setStringDefault =
        [](const std::string& key, const std::string& value) {
            platform::UserDefaults::standard().set(key, value);
        };
    // The bundle whose resources hold the seed database.
    std::function<std::shared_ptr<const platform::Bundle>()> mainBundle = [] {
        return platform::Bundle::main();
    };
    // The HTTP client of the inventory requests (and its worker thread).
    std::function<platform::HttpClient&()> httpClient = []() -> platform::HttpClient& {
        return platform::HttpClient::shared();
    };
    // How an access token is obtained.
    std::function<std::shared_ptr<zephcore::TokenValidator>()> tokenValidator = [] {
        return zephcore::TokenValidator::current();
    };
    // The ordering of the country-slug lookup's answer.
    std::function<zephcore::LatencyOrdering&()> latencyOrdering =
        []() -> zephcore::LatencyOrdering& { return zephcore::LatencyOrdering::shared(); };

    // Inside the library: the services its code uses, those the facade installed from its
    // environment, else the library's own.
    static HostServices current();
    static void install(HostServices services);
};

} // namespace zephbpc
