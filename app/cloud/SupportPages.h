#pragma once

#include <optional>
#include <string>

// The small pages of the main window that lead to the product's web site: the FAQ page shown
// inside the application, the live-chat page and the feedback page of the about page, each
// decorated with the application's link parameters (its appearance as "theme", its language,
// its version).
namespace SupportPages {

// The FAQ page's address; nothing when it cannot be made.
std::optional<std::string> faqAddress();
// "app_view_faqs", on every appearance of the FAQ page.
void trackFaqViewed();
// Opens the live-chat page in the browser (no report).
void openLiveChat();
// "app_submit_feedback", then opens the feedback page in the browser.
void submitFeedback();
// The about page's version text: the short version, "-", the release code and the build.
std::string versionString();

} // namespace SupportPages
