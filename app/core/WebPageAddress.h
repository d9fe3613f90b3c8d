#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the application's web pages live, and the one check every web view makes before it loads
// a page (the release notes, the add-on dialog, the FAQ, live chat and about pages): only https
// pages of the deployment's web host are loaded, and, when the run-time service settings point
// the web pages at a local devservice, that service's own plain-http origin on a loopback
// address. Anything else (file:, data:, javascript:, another host, http elsewhere) is refused.
class WebPageAddress {
public:
    // The base address of the product's web pages, without a trailing "/": the Info value
    // "Product Web URL" when set (the run-time settings' VELMORA_WEB_URL or VELMORA_SERVICE_URL),
    // else "https://" and the Info value "Product Web Host".
    static std::string productWebURL();

    // Why a web view may not load `address`; nothing when it may.
    static std::optional<std::string> problem(std::string_view address);

    // True when a web view may load `address`; otherwise prints one line saying why, which
    // names the address by its scheme, host and path (its query may carry a credential).
    static bool mayLoad(std::string_view address);
    // The text a web view shows in place of a refused page; it names the address alike.
    static std::string refusalText(std::string_view address);
};
