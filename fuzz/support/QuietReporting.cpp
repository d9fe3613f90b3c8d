/*
 * Installs an event tracker and an error hub whose sending and capturing methods do nothing. Each
 * call creates fresh instances and hands them over as shared pointers, so code that goes through
 * the main instance or the current hub reaches these overrides.
 */
#include "fuzz/support/QuietReporting.h"

#include "app/core/ErrorSending.h"
#include "app/core/EventTracking.h"

#include <memory>

namespace fuzzsupport {

namespace {

class QuietTracking final : public EventTracking {
public:
    // The one setting that is kept, so that code reading it back sees what it set.
    void setGeolocateByIP(bool geolocate) override { geolocate_ = geolocate; }
    bool geolocateByIP() const override { return geolocate_; }
    void startTimer(const std::string&) override {}
    void send(const std::string&, const std::optional<Properties>&) override {}
    void identify(const std::string&, bool) override {}
    void registerCommonProperties(const Properties&) override {}
    void clearCommonProperties() override {}
    void resetIdentity() override {}

private:
    bool geolocate_ = false;
};

class QuietHub final : public ErrorSending {
public:
    void setUser(const std::optional<ReportUser>&) override {}
    std::string capture(const platform::Error&, const ErrorScope&) override { return {}; }
    std::string capture(const std::string&, const ErrorScope&) override { return {}; }
    ErrorScope currentScope() const override { return {}; }
};

} // namespace

void installQuietReporting() {
    EventTracking::setMainInstance(std::make_shared<QuietTracking>());
    ErrorSending::setCurrentHub(std::make_shared<QuietHub>());
}

} // namespace fuzzsupport
