#pragma once

#include <functional>
#include <memory>
#include <string>

// What the application asks of the helper client's FirewallManager for the kill switch. Each
// completion is called once, on any thread, with whether the helper did it.
class FirewallManagerProtocol {
public:
    using Completion = std::function<void(bool)>;

    virtual ~FirewallManagerProtocol() = default;

    // The application always passes the empty address.
    virtual void enableFirewall(const std::string& ipAddress, Completion completion) = 0;
    virtual void disableFirewall(Completion completion) = 0;
    // True when the helper is installed and answers with the version the client expects.
    virtual void helperStatus(Completion completion) = 0;
    // True when any firewall rule set of the kill switch is active.
    virtual void isAnyFirewallEnabled(Completion completion) = 0;

    // The installed manager; the helper client's shared FirewallManager until one is installed.
    static std::shared_ptr<FirewallManagerProtocol> shared();
    // nullptr restores the helper client's shared manager.
    static void install(std::shared_ptr<FirewallManagerProtocol> manager);
};
