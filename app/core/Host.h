#pragma once

#include <optional>
#include <string>
#include <string_view>

// The remote hosts the application talks to. Their addresses are deployment settings, read from
// the bundle's information dictionary at each use: a base URL of scheme, host, optional port and
// optional path prefix, without a trailing "/" ("https://gateway.example.com",
// "http://127.0.0.1:8471/gateway").
enum class Host {
    AuthenticatedTarvex, // the account API gateway; its requests carry client-credential tokens
    Tarvex,              // the plain account API host; no endpoint maps to it
    S3,                  // the bucket that serves the update packages
};

// The host's base URL (Info keys "Gateway Host URL", "API Host URL", "Package Host URL").
std::string rawValue(Host host);
// The host whose base URL equals `text` exactly; nothing for any other text.
std::optional<Host> hostFromRawValue(std::string_view text);

// True when `url` lies on the base URL: equal to it, or continuing it with "/", "?" or "#".
// An empty base matches nothing.
bool isOnBaseURL(std::string_view url, std::string_view baseURL);

// The base URL of the OAuth token server (Info key "Token Host URL"); it serves "/oauth2/token".
std::string tokenServerBaseURL();
