/*
 * Supplies the built-in API-URL document and decides whether a base address may be used. Both
 * addresses of a document go through isSecureBaseUrl, which cuts the host out of the text by hand
 * and accepts https for a non-empty host, but http only for loopback.
 */
#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/network/BPCNetworkConfig.h"
#include "ZephBPC/network/WireModelCoding.h"

#include <arpa/inet.h>

#include <algorithm>

namespace zephbpc {

template class WireCodable<ApiUrlsModel>;

ApiUrlsModel::ApiUrlsModel()
    : base_url(BPCNetworkConfig::primaryApiBaseUrl),
      secondary_base_url(BPCNetworkConfig::secondaryApiBaseUrl),
      auth_accessToken("auth/v1/accessToken"), inventory_getAll("bpc/v3/reseller/inventory"),
      data_update_interval_in_seconds(3600.0) {}

bool ApiUrlsModel::hasSecureBaseUrls() const {
    // An absent address passes, so a document without base addresses is accepted.
    return (!base_url || isSecureBaseUrl(*base_url)) &&
           (!secondary_base_url || isSecureBaseUrl(*secondary_base_url));
}

namespace {

// ASCII lower case, whatever the locale.
std::string lowered(std::string_view text) {
    std::string s(text);
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]")
        return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace

bool ApiUrlsModel::isSecureBaseUrl(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        return false;
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return false;
    const std::string scheme = lowered(url.substr(0, schemeEnd));
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        // The brackets stay on, because isLoopbackHost compares with "[::1]".
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost(lowered(host));
}

} // namespace zephbpc
