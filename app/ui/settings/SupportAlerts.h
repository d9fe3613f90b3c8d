#pragma once

#include <memory>
#include <string>

// The alerts of the alert catalogue that the cloud screens show: a filed support ticket (its
// number, with a button to the ticket in the member area) and the offer to switch to another
// server after a bad rating, each as a sheet on the first window. The alert catalogue implements
// it and installs it at start-up; until then the cloud screens show neither (tests use a
// recording fake).
class SupportAlerts {
public:
    virtual ~SupportAlerts() = default;
    virtual void showTicketSubmitted(const std::string& ticketId) = 0;
    virtual void showSwitchServer() = 0;

    // The installed alerts; none until the application installs them.
    static std::shared_ptr<SupportAlerts> shared();
    static void install(std::shared_ptr<SupportAlerts> alerts);
};
