#pragma once

#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "platform/error/Error.h"

#include <functional>
#include <memory>
#include <optional>

// What the kill-switch setting asks of the helper client's FirewallManager. Every completion is
// called once, on any thread (never inside the call on the caller's thread); the setting moves
// it to the main executor.
class KillSwitchFirewall {
public:
    // Why the helper did not answer a request (it is silent, it refuses this version of the
    // program, or the user is not in its group); nothing when it did, or when it answered with
    // another version. Handed with the answer it explains.
    using Why = std::optional<zephhelper::Unanswered>;
    using StatusCompletion = std::function<void(bool answers, Why why)>;
    // No error: the helper is now installed.
    using InstallCompletion = std::function<void(std::optional<platform::Error>)>;
    using SwitchOff = zephhelper::FirewallManager::SwitchOff;
    using SwitchOffCompletion = std::function<void(SwitchOff, Why why)>;

    virtual ~KillSwitchFirewall() = default;

    // True when the helper is in place and answers, so the kill switch may be switched on.
    virtual void helperStatus(StatusCompletion completion) = 0;
    // Installs the helper, which may wait for the user to authorise it; off the caller's thread.
    virtual void installHelper(InstallCompletion completion) = 0;
    // Switches the kill-switch firewall off; done when no kill switch of this user's is left.
    virtual void disableFirewall(SwitchOffCompletion completion) = 0;
    // True when a helper should have answered: its socket is in place (installed, but stopped
    // or hung) or was set at run time. Asks no one.
    virtual bool helperShouldAnswer() const = 0;

    // The installed one; the helper client's shared FirewallManager until one is installed.
    static std::shared_ptr<KillSwitchFirewall> shared();
    // nullptr goes back to the helper client's.
    static void install(std::shared_ptr<KillSwitchFirewall> firewall);
};
