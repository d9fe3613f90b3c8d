/*
 * Reads each host's base URL from the bundle at every call, without trailing slashes, and matches
 * URLs against such a base.
 */
#include "app/core/Host.h"

#include "platform/bundle/Bundle.h"

namespace {

const char* infoKey(Host host) {
    switch (host) {
    case Host::AuthenticatedTarvex:
        return "Gateway Host URL";
    case Host::Tarvex:
        return "API Host URL";
    case Host::S3:
        return "Package Host URL";
    }
    return "";
}

std::string baseURL(const std::string& infoKey) {
    std::string url = platform::Bundle::main()->string(infoKey);
    // Removes every trailing slash: "host/api//" becomes "host/api".
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

std::string rawValue(Host host) {
    return baseURL(infoKey(host));
}

std::optional<Host> hostFromRawValue(std::string_view text) {
    // When two hosts share a base URL, the first in this list wins.
    for (Host host : {Host::AuthenticatedTarvex, Host::Tarvex, Host::S3})
        if (rawValue(host) == text)
            return host;
    return std::nullopt;
}

bool isOnBaseURL(std::string_view url, std::string_view baseURL) {
    if (baseURL.empty() || !url.starts_with(baseURL))
        return false;
    // The size test comes first so that the index stays in range. With a base ending in "/api",
    // "/api/v1" matches and "/apix" does not.
    return url.size() == baseURL.size() || url[baseURL.size()] == '/' ||
           url[baseURL.size()] == '?' || url[baseURL.size()] == '#';
}

std::string tokenServerBaseURL() {
    return baseURL("Token Host URL");
}
