// A service address set in the environment (VELMORA_SERVICE_URL and the addresses of its own),
// as the program checks it at start and applies it to its bundle. The check names a refused
// address in one line and applies nothing of it; every address applied is one the check accepts,
// and the HTTP library reads a plain-http one as going to this computer. The HTTP client's own
// check takes nothing that libcurl reads otherwise: libcurl reads the same scheme, host and port.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "platform/bundle/RuntimeSettings.h"
#include "platform/bundle/ServiceAddress.h"
#include "platform/http/WebAddress.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string>

using fuzzsupport::require;
using platform::ServiceAddress;

namespace {

const platform::Bundle::InfoDictionary built = {
    {"Gateway Host URL", std::string("https://gateway.example.com")},
    {"Token Host URL", std::string("https://token.example.com")},
};

// A part of `address` as libcurl reads a transfer's address; nothing when it does not take the
// address or it has no such part.
std::optional<std::string> curlPart(const std::string& address, CURLUPart part) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* value = nullptr;
    if (curl_url_get(url.get(), part, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

// The host libcurl would connect to for `address`, an IPv6 one without brackets.
std::optional<std::string> curlHost(const std::string& address) {
    auto text = curlPart(address, CURLUPART_HOST);
    if (text && text->size() >= 2 && text->front() == '[' && text->back() == ']')
        text = text->substr(1, text->size() - 2);
    return text;
}

bool sameIpv6(const std::string& a, const std::string& b) {
    in6_addr first{};
    in6_addr second{};
    return ::inet_pton(AF_INET6, a.c_str(), &first) == 1 &&
           ::inet_pton(AF_INET6, b.c_str(), &second) == 1 &&
           std::memcmp(&first, &second, sizeof first) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(fuzzsupport::text(data, size));
    if (const auto read = platform::WebAddress::read(input); !read.problem) {
        const auto host = curlHost(input);
        require(host && (read.ipv6 ? sameIpv6(*host, read.host) : *host == read.host),
                "libcurl reads the host the client's check read");
        require(curlPart(input, CURLUPART_SCHEME) == read.scheme,
                "libcurl reads the scheme the client's check read");
        const auto port = curlPart(input, CURLUPART_PORT);
        require(read.port ? port == std::to_string(*read.port) : !port,
                "libcurl reads the port the client's check read");
    }
    const auto problem = ServiceAddress::problem(input);
    if (!problem && input.starts_with("http://")) {
        const auto host = curlHost(input);
        require(!host || ServiceAddress::isLoopbackHost(*host),
                "an accepted plain-http address goes to this computer");
    }
    for (const char* variable : {"VELMORA_SERVICE_URL", "VELMORA_GATEWAY_HOST_URL"}) {
        const platform::RuntimeSettings settings(
            [&](const std::string& name) -> std::optional<std::string> {
                if (name == variable)
                    return input;
                return std::nullopt;
            });
        const auto named = settings.addressProblem();
        const auto info = settings.applyTo(built);
        if (input.empty() || !problem) {
            require(!named, "an address that may be used is not named as a problem");
        } else {
            require(named && named->find('\n') == std::string::npos &&
                        named->find(variable) != std::string::npos,
                    "a refused address is named in one line");
            require(info == built, "nothing of a refused address is applied");
        }
        for (const auto& [key, value] : info) {
            const auto* text = std::get_if<std::string>(&value);
            require(text && !ServiceAddress::problem(*text), "every applied address may be used");
        }
    }
    return 0;
}
