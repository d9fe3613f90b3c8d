#pragma once

#include "tests/support/ScopedEnvironmentVariable.h"

#include <string>

namespace testsupport {

// For its life, libcurl's proxy variables send this process's http and https requests to the
// proxy at `proxyUrl`, except those to the hosts of `noProxy` (libcurl's list form; empty: none).
class ProxyVariables {
public:
    ProxyVariables(const std::string& proxyUrl, const std::string& noProxy)
        : http_("http_proxy", proxyUrl), https_("https_proxy", proxyUrl),
          all_("all_proxy", proxyUrl), noProxy_("no_proxy", noProxy),
          upperHttps_("HTTPS_PROXY", proxyUrl), upperAll_("ALL_PROXY", proxyUrl),
          upperNoProxy_("NO_PROXY", noProxy) {}

private:
    ScopedEnvironmentVariable http_, https_, all_, noProxy_, upperHttps_, upperAll_, upperNoProxy_;
};

} // namespace testsupport
