/*
 * Builds the addresses of the product's web pages by passing each AppLink through
 * appendLinkParameters; the FAQ address is returned to the caller, while the other pages open in
 * the browser.
 */
#include "app/cloud/SupportPages.h"

#include "app/core/AppLink.h"
#include "app/core/EventTracker.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Workspace.h"
#include "platform/bundle/Bundle.h"

namespace SupportPages {

namespace {

// When no address can be made, nothing opens and the caller is not told.
void openDecorated(AppLink page) {
    if (const auto address = appendLinkParameters(rawValue(page)))
        Workspace::shared()->openURL(*address);
}

} // namespace

std::optional<std::string> faqAddress() {
    return appendLinkParameters(rawValue(AppLink::faq));
}

void trackFaqViewed() {
    EventTracker().track(EventTracker::Event::viewFaqs);
}

void openLiveChat() {
    openDecorated(AppLink::liveChat);
}

void submitFeedback() {
    EventTracker().track(EventTracker::Event::submitFeedback);
    openDecorated(AppLink::feedback);
}

std::string versionString() {
    return platform::Bundle::main()->versionString();
}

} // namespace SupportPages
