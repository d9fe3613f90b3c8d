/*
 * Gives the wire name of each method and decides whether a request holds anything that may be
 * confidential. The decision looks at the body, the header fields and the URL in turn, and one hit
 * is enough.
 */
#include "platform/http/HttpRequest.h"

#include "platform/http/HttpHeaders.h"
#include "platform/http/WebAddress.h"

#include <algorithm>
#include <array>

namespace platform {

std::string_view httpMethodName(HttpMethod method) {
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Head:
        return "HEAD";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Delete:
        return "DELETE";
    }
    // Follows the switch so that a value outside the enumerators still yields a valid name.
    return "GET";
}

// Works from a list of harmless fields, so an unfamiliar name counts as secret: Authorization,
// Cookie or a custom field gives true, while Accept and Range alone do not. A field added to the
// list stops counting, whatever its value.
bool HttpRequest::carriesSecrets() const {
    static constexpr std::array<std::string_view, 13> plainFields = {"Accept",
                                                                     "Accept-Encoding",
                                                                     "Accept-Language",
                                                                     "Cache-Control",
                                                                     "Content-Type",
                                                                     "If-Match",
                                                                     "If-Modified-Since",
                                                                     "If-None-Match",
                                                                     "If-Range",
                                                                     "If-Unmodified-Since",
                                                                     "Pragma",
                                                                     "Range",
                                                                     "User-Agent"};
    // A POST counts even with no body set; a body set on a GET does not count, while one on a PUT
    // or DELETE does.
    const bool sendsBody = method == HttpMethod::Post || (method != HttpMethod::Get && body);
    const bool secretField = std::any_of(headers.begin(), headers.end(), [](const auto& field) {
        return std::none_of(plainFields.begin(), plainFields.end(), [&](std::string_view plain) {
            return HttpHeaders::namesEqual(field.name, plain);
        });
    });
    // The URL is read only when the first two checks are false.
    return sendsBody || secretField || WebAddress::read(url).hasUserInfo;
}

} // namespace platform
