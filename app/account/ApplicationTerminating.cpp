#include "app/account/ApplicationTerminating.h"

#include "platform/installed/Installed.h"

#include <QCoreApplication>

namespace {

// Quits the event loop; there is no question to skip before the application delegate comes.
class EventLoopQuit final : public ApplicationTerminating {
public:
    void setForceQuit(bool) override {}
    void terminate() override { QCoreApplication::quit(); }
};

platform::Installed<ApplicationTerminating> installed;

} // namespace

std::shared_ptr<ApplicationTerminating> ApplicationTerminating::shared() {
    if (auto application = installed.get())
        return application;
    static const auto eventLoopQuit = std::make_shared<EventLoopQuit>();
    return eventLoopQuit;
}

void ApplicationTerminating::install(std::shared_ptr<ApplicationTerminating> application) {
    installed.install(std::move(application));
}
