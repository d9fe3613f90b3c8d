/*
 * Tests how gateway requests get their access token and identifying headers. A request first goes
 * out with whatever token is stored; a 401 makes the networking layer fetch a token, store it in
 * the keychain and send the request once more. The tests run against a local service that records
 * its requests, so they check the order and number of calls as well as the result. The last test
 * calls the interceptor directly, without sending anything, to pin down the headers it adds and
 * the addresses it leaves alone.
 */
#include "app/core/AccessTokenInterceptor.h"
#include "app/core/DeviceIdentity.h"
#include "app/core/StringHelpers.h"
#include "platform/http/HttpBody.h"
#include "tests/app/core/NetworkTestSupport.h"

using namespace nettest;
using platform::HttpMethod;

namespace {

class AccessTokens : public NetworkTest {
protected:
    // Reads the keychain entry directly rather than through AppPreferences, so the tests see what
    // was really stored. A missing entry and an empty token both come back as "".
    std::string storedToken(AccessTokenScope scope) {
        return keychain->get("AppPreferences", "QA_API_" + std::string(rawValue(scope)))
            .value_or("");
    }
};

std::string header(const devservice::Request& request, const char* name) {
    return request.header(name);
}

} // namespace

TEST_F(AccessTokens, FreshInstallFetchesATokenOnTheFirst401AndRetries) {
    gateway().setBody("/user/profile", {{"name", "Bob"}});
    const auto result = send<NameReply>(Endpoint::profile, HttpMethod::Get, std::nullopt,
                                        std::map<std::string, std::string>{{"username", "bob"}});
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().name, "Bob");

    const auto requests = service.requests();
    // Three requests are the whole exchange: the refused call, the token fetch and the retry.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/gateway/user/profile");
    EXPECT_EQ(header(requests[0], "Authorization"), ""); // sent empty (dropped by the server)
    EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");
    // The digest covers the salt followed by the user name, here taken from the query's
    // username=bob.
    EXPECT_EQ(header(requests[0], "Token"), md5Hex(std::string(headerSalt) + "bob"));

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/oauth2/token");
    // The body is compared as one encoded string, so the order of the fields counts too.
    EXPECT_EQ(requests[1].body, platform::formEncode({{"scope", "dialer-api/user"},
                                                      {"client_secret", clientSecret},
                                                      {"client_id", clientId},
                                                      {"grant_type", "client_credentials"}}));
    EXPECT_FALSE(requests[1].headers.contains("Authorization"));
    EXPECT_FALSE(requests[1].headers.contains("Token"));

    const std::string token = storedToken(AccessTokenScope::User);
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(requests[2].path, "/gateway/user/profile");
    // The header equals the stored text exactly, so any prefix it needs must already be part of
    // what was stored.
    EXPECT_EQ(header(requests[2], "Authorization"), token);

    // The stored token serves the next request directly.
    service.clearRequests();
    const auto second = send<NameReply>(Endpoint::profile, HttpMethod::Get, std::nullopt);
    ASSERT_TRUE(second.ok()) << second.error().message;
    // A single request means no 401 came back, and the issued count staying at 1 confirms that no
    // new token was fetched.
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.tokens().issuedCount(), 1u);
}

TEST_F(AccessTokens, ConcurrentRequestsShareOneTokenFetch) {
    gateway().setBody("/user/ipaddress", {{"name", "shared"}});
    int succeeded = 0;
    // All four requests start before runUntil waits for them, so none can profit from a token that
    // an earlier one has already finished fetching.
    for (int i = 0; i < 4; ++i)
        networking->request<NameReply>(networking->makeURL(Endpoint::ipAddress),
                                       Endpoint::ipAddress, HttpMethod::Get, std::nullopt,
                                       [&](NetworkingProtocol::Result<NameReply> result) {
                                           EXPECT_TRUE(result.ok());
                                           // Adds 1 for a success and 0 for a failure, so one
                                           // failed request keeps the wait below from reaching 4.
                                           succeeded += result.ok();
                                       });
    runUntil([&] { return succeeded == 4; });
    EXPECT_EQ(service.requests("POST", "/oauth2/token").size(), 1u);
    EXPECT_EQ(service.tokens().issuedCount(), 1u);
}

TEST_F(AccessTokens, ASecond401FailsTheRequest) {
    // This route refuses with 401 whatever token it gets. The two GETs and one POST counted below
    // show that the retry happens once and does not start a second fetch.
    service.addRoute({.method = "GET",
                      .path = "/gateway/user/profile",
                      .status = 401,
                      .body = R"({"header": {"response_code": 401, "message": "no"}})"});
    const auto result = send<NameReply>(Endpoint::profile, HttpMethod::Get, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, "VelmoraError");
    EXPECT_EQ(result.error().code, 401);
    EXPECT_EQ(service.requests("GET", "/gateway/user/profile").size(), 2u);
    EXPECT_EQ(service.requests("POST", "/oauth2/token").size(), 1u);
    // One report for the request as a whole, not one for each attempt.
    ASSERT_EQ(hub->reports.size(), 1u);
}

TEST_F(AccessTokens, FailuresThatAreNotRetried) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::int64_t code;
        std::size_t tokenRequests;
    };
    // The code is the one the caller sees. A refused token request yields 4864, the code of an
    // unreadable reply, and not the 401 of either server answer.
    const Row rows[] = {
        {"500 from the gateway",
         [&] { service.setFault("GET", "/gateway/user/profile", {.status = 500}); }, 500, 0},
        {"token server refuses the client (401, not a token)",
         [&] {
             writeKeys({{"aWSSecretMac", "wrong"}});
         },
         4864, 1},
        {"token reply without expires_in",
         [&] {
             // Writes the keys again without the previous row's wrong secret, which clearFaults
             // does not undo.
             writeKeys({});
             service.addRoute({.method = "POST",
                               .path = "/oauth2/token",
                               .body = R"({"access_token": "t", "token_type": "Bearer"})"});
         },
         4864, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before arrange, or the first row's 500 would still answer the profile request
        // in the later rows and no token would be asked for.
        service.clearFaults();
        service.clearRequests();
        row.arrange();
        const auto result = send<NameReply>(Endpoint::profile, HttpMethod::Get, std::nullopt);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, row.code);
        EXPECT_EQ(service.requests("POST", "/oauth2/token").size(), row.tokenRequests);
        // A failed fetch must leave nothing behind. This also lets the next row start without a
        // token, which its count of token requests relies on.
        EXPECT_EQ(storedToken(AccessTokenScope::User), "");
    }
}

TEST_F(AccessTokens, TokenDigestNamesTheUserOrTheDevice) {
    const AccessTokenInterceptor interceptor(AccessTokenScope::User, AppPreferences());
    const std::string byUser = md5Hex(std::string(headerSalt) + "alice");
    const std::string byDevice = md5Hex(std::string(headerSalt) + deviceIdentifier());
    const std::string gateway = service.url("/gateway/user/profile");
    struct Row {
        const char* name;
        HttpMethod method;
        std::string url;
        std::optional<std::string> body;
        std::string digest;
    };
    // A POST is identified by its JSON body alone and a GET by its query. Whenever no usable name
    // is found, the digest falls back to the device. In the last row the first "username" item has
    // no value, and the later "username=alice" is not considered.
    const Row rows[] = {
        {"POST body user name", HttpMethod::Post, gateway, R"({"username":"alice","pw":1})",
         byUser},
        {"GET query user name", HttpMethod::Get, gateway + "?uuid=1&username=alice", {}, byUser},
        {"POST empty user name", HttpMethod::Post, gateway, R"({"username":""})", byDevice},
        {"POST non-text user name", HttpMethod::Post, gateway, R"({"username":7})", byDevice},
        {"POST body not an object", HttpMethod::Post, gateway, R"(["username"])", byDevice},
        {"POST without a body", HttpMethod::Post, gateway, {}, byDevice},
        {"POST ignores the query", HttpMethod::Post, gateway + "?username=alice", "{}", byDevice},
        {"GET first item has no value",
         HttpMethod::Get,
         gateway + "?username&username=alice",
         {},
         byDevice},
    };
    // Set after the interceptor was built and through another AppPreferences object, so adapt has
    // to read the token at the time of the call.
    AppPreferences().setAccessToken(AccessTokenScope::User, "tok-1");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::HttpRequest request{row.method, row.url, {{"token", "old"}}, row.body};
        const auto adapted = interceptor.adapt(request);
        ASSERT_EQ(adapted.headers.size(), 3u); // "token" replaced, case-insensitively
        EXPECT_EQ(adapted.headers[0], (platform::HttpHeaderField{"Authorization", "tok-1"}));
        EXPECT_EQ(adapted.headers[1],
                  (platform::HttpHeaderField{"Content-Type", "application/json"}));
        EXPECT_EQ(adapted.headers[2], (platform::HttpHeaderField{"Token", row.digest}));
    }
    platform::HttpRequest fresh{HttpMethod::Get, gateway, {}, {}};
    AppPreferences().setAccessToken(AccessTokenScope::User, "");
    // Without a token the header is still added, with an empty value, rather than left out.
    EXPECT_EQ(interceptor.adapt(fresh).headers[0],
              (platform::HttpHeaderField{"Authorization", ""}));

    // Other hosts pass unchanged, also one that merely starts like the gateway.
    for (const std::string& url :
         {service.url("/assets/mac-2.0/packages/QA/Velmora.pkg"), service.url("/gatewayx/a"),
          service.url("/account/user/profile")}) {
        platform::HttpRequest request{HttpMethod::Get, url, {}, {}};
        EXPECT_TRUE(interceptor.adapt(request).headers.empty()) << url;
    }
}
