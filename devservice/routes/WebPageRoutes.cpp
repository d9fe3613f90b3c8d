/*
 * Renders small HTML pages and registers a GET route for each. Most handlers join sections of
 * fixed text and hand them to page(), which adds the shared style and escapes the title and locale
 * but inserts the body as markup. Request data meant for a body therefore has to be made harmless
 * by the handler itself. The add-on page does not use page(): it writes its own bare document and
 * filters its text instead of escaping it.
 */
#include "devservice/DevService.h"
#include "devservice/routes/RouteModules.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace devservice {

namespace {

// The text with the five characters that mean something in HTML escaped.
std::string escaped(const std::string& text) {
    // Each input character is handled once and the output is not scanned again, so the ampersand
    // of an escape is not escaped a second time: "a<b&c" becomes "a&lt;b&amp;c".
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Both kinds of quote are escaped, so the result can also stand inside a quoted attribute,
        // as the locale does in page().
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // Bytes of multi-byte UTF-8 characters match none of the cases and pass through unchanged.
        default:
            out += c;
        }
    }
    return out;
}

// A page in the product's style, light or dark as the "theme" query item asks.
Response page(const Request& request, const std::string& title, const std::string& body) {
    // Only the exact value "dark" selects the dark colours; a missing or different value gives the
    // light page.
    const bool dark = request.queryParam("theme").value_or("") == "dark";
    const std::string background = dark ? "#1d2127" : "#ffffff";
    const std::string text = dark ? "#e8eaed" : "#1f2329";
    const std::string muted = dark ? "#9aa3ad" : "#5f6b76";
    const std::string card = dark ? "#262b33" : "#f3f5f8";
    // The locale only sets the page's language attribute, "en" when absent; the text itself is not
    // translated. The body goes in unescaped, because it already holds the markup of its sections.
    const std::string html = "<!DOCTYPE html><html lang=\"" +
                             escaped(request.queryParam("locale").value_or("en")) +
                             "\"><head><meta charset=\"utf-8\"><title>" + escaped(title) +
                             "</title><style>"
                             "body{margin:0;padding:28px 32px;background:" +
                             background + ";color:" + text +
                             ";font:15px/1.5 'DejaVu Sans',sans-serif}"
                             "h1{font-size:24px;margin:0 0 18px}h2{font-size:16px;margin:0 0 6px}"
                             "section{background:" +
                             card +
                             ";border-radius:10px;padding:14px 18px;margin:0 0 12px}"
                             "p{margin:0;color:" +
                             muted +
                             "}a{color:#2f7cf6;text-decoration:none}"
                             "</style></head><body><h1>" +
                             escaped(title) + "</h1>" + body + "</body></html>";
    return Response{200, "text/html; charset=utf-8", {}, html};
}

// Neither argument is escaped, which lets answers carry links and code tags. Pass only fixed text
// or text that is already escaped.
std::string section(const std::string& question, const std::string& answer) {
    return "<section><h2>" + question + "</h2><p>" + answer + "</p></section>";
}

Response faq(const Request& request) {
    // A vector of pairs rather than a map, so the questions appear in the order written here
    // instead of sorted by their text.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"How do I connect?",
         "Choose a location in the Locations tab, or press the connect button on the dashboard "
         "to use the recommended location."},
        {"Which protocol should I use?",
         "Leave the protocol on Automatic: the application picks the one that works best on "
         "your network."},
        {"The connection keeps dropping. What can I do?",
         "Try another location, or read <a id=\"troubleshooting-link\" "
         "href=\"https://help.velmora.test/articles/unstable-connection\">our troubleshooting "
         "guide</a>."},
        {"Where can I find my tickets?",
         "In the <a id=\"support-center-link\" href=\"/applinks/support-center\">support "
         "centre</a> of the member area."},
    };
    // The sections are joined without a separator; the margin in the style of page() keeps them
    // apart.
    std::string body;
    for (const auto& [question, answer] : entries)
        body += section(question, answer);
    return page(request, "Frequently asked questions", body);
}

// The request is needed only for the theme and locale that page() reads from it.
Response liveChat(const Request& request) {
    return page(request, "Live chat",
                section("Our team is here around the clock",
                        "This is the live-chat page of the local stand-in service; a real "
                        "deployment talks to the support team here."));
}

// The help page the kill switch's runtime-support alert opens: installing the packet filter.
Response installPacketFilter(const Request& request) {
    // The commands are written with code tags inside the answers, which works because section()
    // leaves markup alone.
    return page(request, "Installing nftables",
                section("Why the kill switch needs it",
                        "The kill switch blocks traffic outside the VPN with the packet filter "
                        "nftables. Its command-line tool, nft, must be installed.") +
                    section("Debian and Ubuntu", "Run <code>sudo apt install nftables</code>.") +
                    section("Fedora", "Run <code>sudo dnf install nftables</code>.") +
                    section("Then", "Turn the kill switch on again in Velmora's settings."));
}

Response feedback(const Request& request) {
    return page(request, "Send us your feedback",
                section("Tell us what you think",
                        "This is the feedback page of the local stand-in service; a real "
                        "deployment takes your suggestions here."));
}

// An empty version means the general page. "3.1" gives the title "What's new in 3.1", while the
// sections stay the same for every version. The version comes from the URL, so it is put only in
// the title, which page() escapes.
Response releaseNotes(const Request& request, const std::string& version) {
    const std::string title = version.empty() ? "What's new" : "What's new in " + version;
    return page(request, title,
                section("Faster connections", "Connecting takes less time on busy networks.") +
                    section("Fixes", "Notifications keep their place when the list refreshes."));
}

} // namespace

// The handlers capture nothing, so they do not depend on the service object after registration.
void registerWebPageRoutes(DevService& service) {
    service.addRoute({.method = "GET",
                      .path = "/applinks/frequently-asked-questions",
                      .handler = [](const Request& request) { return faq(request); }});
    service.addRoute({.method = "GET",
                      .path = "/applinks/livechat",
                      .handler = [](const Request& request) { return liveChat(request); }});
    // This function already has the signature of a handler, so it is passed without a lambda
    // around it.
    service.addRoute({.method = "GET", .path = "/kb/dl1998", .handler = installPacketFilter});
    // The site's root: the update screen's page before the version check names release notes.
    service.addRoute({.method = "GET", .path = "/", .handler = [](const Request& request) {
                          return page(request, "Velmora",
                                      section("The local stand-in service",
                                              "The product's web site of a real deployment "
                                              "is here."));
                      }});
    service.addRoute({.method = "GET",
                      .path = "/applinks/feedback",
                      .handler = [](const Request& request) { return feedback(request); }});
    // Without a version in the path, the empty text selects the general title.
    service.addRoute({.method = "GET",
                      .path = "/release-notes",
                      .handler = [](const Request& request) { return releaseNotes(request, ""); }});
    service.addRoute(
        {.method = "GET", .path = "/release-notes/:version", .handler = [](const Request& request) {
             // The lookup relies on the ":version" part of the path above; at() throws if the two
             // names stop matching.
             return releaseNotes(request, request.pathParams.at("version"));
         }});
    service.addRoute(
        {.method = "GET", .path = "/applinks/addon-details", .handler = [](const Request& request) {
             // The fallback applies only when the item is absent.
             const std::string addon = request.queryParam("addon").value_or("add-on");
             // Keeps only letters, digits and hyphens, so no character with a meaning in HTML
             // remains and the text can go into the markup below without escaping. For example,
             // "Fast_VPN 2" becomes "FastVPN2". The cast is needed because isalnum() is undefined
             // for negative char values.
             std::string safe;
             for (char c : addon)
                 if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
                     safe += c;
             Response response =
                 Response::text("<!doctype html><html><head><title>" + safe +
                                "</title></head><body><h1 id=\"addon\">" + safe +
                                "</h1><p>An add-on of the account.</p></body></html>");
             // Set explicitly so that a browser renders the markup instead of showing it as plain
             // text.
             response.contentType = "text/html; charset=utf-8";
             return response;
         }});
}

} // namespace devservice
