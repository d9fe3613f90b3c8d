/*
 * Tests how the networking layer builds addresses, reads the server's header-and-body envelope and
 * turns failures into application errors. Requests run against a local service whose replies and
 * faults the tests arrange, while a recording hub and tracker capture the error reports and timing
 * events. A failure reaches the caller as a VelmoraError with a code and a user-facing text, and
 * in most cases is reported to the hub as well. The last test swaps the recording hub for the real
 * reporting client and inspects what arrives at the collector.
 */
#include "app/core/ErrorReportingClient.h"
#include "app/core/Networking.h"
#include "platform/http/HttpError.h"
#include "platform/reachability/FakeReachabilityMonitor.h"
#include "tests/app/core/NetworkTestSupport.h"

using namespace nettest;
using platform::HttpMethod;
using platform::json::Json;

namespace {

class AccountServer : public NetworkTest {
protected:
    // Sets the raw reply text, so that tests can serve envelopes that are incomplete or not JSON
    // at all.
    void reply(int status, const std::string& body) {
        gateway().setReply("/user/profile", {status, "application/json", {}, body});
    }
};

} // namespace

TEST_F(AccountServer, MakeURLJoinsHostPathAndQuery) {
    // The question mark stays even when there are no query items, so exact comparisons of
    // addresses must include it.
    EXPECT_EQ(networking->makeURL(Endpoint::login), service.url("/gateway/user/login?"));
    EXPECT_EQ(networking->makeURL(Endpoint::ipAddress, {{{"device_type", "mac"}}}),
              service.url("/gateway/user/ipaddress?device_type=mac"));
    EXPECT_EQ(networking->makeURL(Endpoint::packageBeta),
              service.url("/assets/mac-2.0/packages/Beta/Velmora.deb?"));
    // Separators inside a value are escaped so they cannot split it: in "a b&c=d" the space
    // becomes %20, & becomes %26 and = becomes %3D. The é is written as its two UTF-8 bytes,
    // %C3%A9.
    EXPECT_EQ(networking->makeURL(Endpoint::profile, {{{"q", "a b&c=d"}, {"u", "é"}}}),
              service.url("/gateway/user/profile?q=a%20b%26c%3Dd&u=%C3%A9"));
}

TEST_F(AccountServer, EnvelopeRules) {
    struct Row {
        const char* name;
        int status;
        std::string body;
        bool optionalType;
        std::optional<std::string> value; // success with this name or note
        std::int64_t code = 0;            // otherwise the error's code
        std::string message{};            // and its text, when checked
        bool reported = false;
    };
    const std::string generic = "Something went wrong. Please try again later or contact support.";
    // The HTTP status is 200 in each row, so the outcome depends on the envelope alone. A body
    // that is absent or lacks the required field gives -1; a null body, a wrong type, a missing
    // header or text that is not JSON gives 4864. An empty object is fine when the type has only
    // optional fields.
    const Row rows[] = {
        {"200 with a body", 200,
         R"({"header":{"response_code":200,"message":"OK"},"body":{"name":"n"}})", false, "n"},
        {"200 with {} for a required field",
         200,
         R"({"header":{"response_code":200,"message":"OK"},"body":{}})",
         false,
         {},
         -1,
         generic + " (-1)",
         true},
        {"200 with unknown keys only",
         200,
         R"({"header":{"response_code":200,"message":"OK"},"body":{"other":1}})",
         false,
         {},
         -1,
         generic + " (-1)",
         true},
        {"200 with {} for optional fields", 200,
         R"({"header":{"response_code":200,"message":"OK"},"body":{}})", true, ""},
        {"200 without body",
         200,
         R"({"header":{"response_code":200,"message":"OK"}})",
         false,
         {},
         -1,
         generic + " (-1)",
         true},
        {"body null",
         200,
         R"({"header":{"response_code":200,"message":"OK"},"body":null})",
         false,
         {},
         4864,
         generic + " (4864)",
         true},
        {"known key of the wrong type",
         200,
         R"({"header":{"response_code":200,"message":"OK"},"body":{"name":5}})",
         false,
         {},
         4864,
         generic + " (4864)",
         true},
        {"404 with a message",
         200,
         R"({"header":{"response_code":404,"message":"No such user"},"body":{"name":"n"}})",
         false,
         {},
         404,
         "No such user",
         false},
        {"no header", 200, R"({"body":{"name":"n"}})", false, {}, 4864, generic + " (4864)", true},
        {"not JSON", 200, "<html>", false, {}, 4864, generic + " (4864)", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reports pile up in the shared hub, so they are cleared to make the counts below belong
        // to this row.
        hub->reports.clear();
        reply(row.status, row.body);
        std::optional<std::string> value;
        std::optional<platform::Error> error;
        if (row.optionalType) {
            auto result = send<OptionalReply>(Endpoint::profile, HttpMethod::Get, std::nullopt);
            // An absent note becomes "", which is the value that the row with optional fields
            // expects.
            if (result.ok())
                value = result.value().note.value_or("");
            else
                error = result.error();
        } else {
            auto result = send<NameReply>(Endpoint::profile, HttpMethod::Get, std::nullopt);
            if (result.ok())
                value = result.value().name;
            else
                error = result.error();
        }
        if (row.value) {
            // After an error the value is still unset, so an unexpected failure shows up here.
            EXPECT_EQ(value, row.value);
            EXPECT_TRUE(hub->reports.empty());
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "VelmoraError");
        EXPECT_EQ(error->code, row.code);
        EXPECT_EQ(error->message, row.message);
        // A refusal that the server explains, such as the 404 row, goes to the caller only;
        // replies that break the envelope rules are also reported.
        ASSERT_EQ(hub->reports.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            EXPECT_EQ(hub->reports[0].error, error);
            // Reports about a bad envelope carry the address, unlike the transport failures tested
            // below, which carry the request's body.
            EXPECT_EQ(*hub->reports[0].scope.extras,
                      (Json{{"url", networking->makeURL(Endpoint::profile)}}));
        }
    }
}

TEST_F(AccountServer, TransportFailuresBecomeApplicationErrors) {
    const std::string offline = "The Internet connection appears to be offline. (-1009)";
    const std::string timedOut =
        "We were unable to complete your request. Please try again. (-1001)";
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::int64_t code;
        std::string message;
        std::string underlyingDomain;
    };
    // The rows run in order and share state: a replaced networking object or bundle lasts beyond
    // its row, because the loop clears only faults and reports. Take care when moving or inserting
    // rows.
    const Row rows[] = {
        {"HTTP 500", [&] { service.setFault("POST", "/gateway/user/login", {.status = 500}); }, 500,
         "Something went wrong. Please try again later or contact support. (500)", "HttpStatus"},
        {"timed out",
         [&] {
             // The service waits 8 seconds against a client limit of 1 second, so the client gives
             // up first.
             networking = Networking::create({.executor = executor, .http = &http, .timeout = 1s});
             service.setFault("POST", "/gateway/user/login", {.delay = 8s, .times = 1});
         },
         -1001, timedOut, platform::HttpError::domain},
        {"server gone, network up",
         [&] {
             auto values = networkInfo();
             // A loopback port where no server is expected, so the connection itself fails.
             values["Gateway Host URL"] = std::string("http://127.0.0.1:9/gateway");
             useBundle(values, {resources.path()});
         },
         -1004, "Something went wrong. Please try again later or contact support. (-1004)",
         platform::HttpError::domain},
        {"server gone, no network",
         [&] {
             // The previous row's dead address is still configured. Only the reachability answer
             // changes, which turns the same failed connection from -1004 into -1009 with the
             // offline text.
             networking = Networking::create(
                 {.executor = executor,
                  .http = &http,
                  .reachability = std::make_shared<platform::FakeReachabilityMonitor>(
                      platform::ReachabilityStatus::NotReachable),
                  .timeout = 5s});
         },
         -1009, offline, platform::HttpError::domain},
        {"endless reply",
         [&] {
             // Restores the working gateway address that the "server gone" row replaced.
             useBundle(networkInfo(), {resources.path()});
             service.addRoute({.method = "POST",
                               .path = "/gateway/user/login",
                               .handler = [](const devservice::Request&) {
                                   devservice::Response endless;
                                   // Each call writes 64 << 10 = 65,536 spaces and the stream has
                                   // no end of its own, so the client has to break off the reply,
                                   // which gives -1103.
                                   endless.stream = [](const devservice::StreamWriter& write) {
                                       return write(std::string(64 << 10, ' '));
                                   };
                                   return endless;
                               }});
         },
         -1103, "Something went wrong. Please try again later or contact support. (-1103)",
         platform::HttpError::domain},
    };
    // Login uses its own token scope. Filling it beforehand keeps the rows about transport
    // failures rather than about fetching a token.
    AppPreferences().setAccessToken(AccessTokenScope::Authorization, "unused");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hub->reports.clear();
        service.clearFaults();
        row.arrange();
        const auto result =
            send<NameReply>(Endpoint::login, HttpMethod::Post, Json{{"username", "u"}});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, "VelmoraError");
        EXPECT_EQ(result.error().code, row.code);
        EXPECT_EQ(result.error().message, row.message);
        // The original failure stays attached, and its domain tells an HTTP status from a failure
        // to complete the exchange.
        ASSERT_TRUE(result.error().underlying);
        EXPECT_EQ(result.error().underlying->domain, row.underlyingDomain);
        ASSERT_EQ(hub->reports.size(), 1u);
        EXPECT_EQ(*hub->reports[0].scope.extras, (Json{{"username", "u"}}));
        EXPECT_EQ(hub->reports[0].scope.level, ErrorScope::Level::Error);
    }
}

TEST_F(AccountServer, RootErrorIsTheTransportError) {
    using platform::Error;
    const auto curl = std::make_shared<Error>("curl", 28, "Operation timed out");
    const auto transport =
        std::make_shared<Error>(platform::HttpError::make(platform::HttpError::TimedOut, curl));
    // The chain is Networking 1, Networking 2, the timed-out transport error and finally curl 28.
    // The search passes both wrappers and stops at the transport error, so the result is -1001 and
    // not 28.
    const Error twice("Networking", 1, "retry failed",
                      std::make_shared<Error>("Networking", 2, "wrapped", transport));
    EXPECT_EQ(Networking::rootError(twice).code, -1001);
    EXPECT_EQ(Networking::rootError(*transport).code, -1001);
    const Error plain("DecodingError", 4864, "x");
    // With nothing underneath, the result is a reference to the argument itself and not a copy, so
    // the argument must outlive its use.
    EXPECT_EQ(&Networking::rootError(plain), &plain);
}

TEST_F(AccountServer, ResponseTimeIsSentAfterTheCompletionWhateverTheOutcome) {
    AppPreferences().setAccessToken(AccessTokenScope::User, "unused");
    service.setFault("GET", "/gateway/user/ipaddress", {.status = 503});
    // Starts at 99 so that the 0 expected below can only come from the completion having run.
    std::size_t eventsAtCompletion = 99;
    bool done = false;
    networking->request<NameReply>(networking->makeURL(Endpoint::ipAddress), Endpoint::ipAddress,
                                   HttpMethod::Get, std::nullopt,
                                   [&](NetworkingProtocol::Result<NameReply> result) {
                                       EXPECT_FALSE(result.ok());
                                       eventsAtCompletion = tracking->events().size();
                                       done = true;
                                   });
    runUntil([&] { return done; });
    EXPECT_EQ(eventsAtCompletion, 0u);
    // There is no further wait, so the event has to be recorded by the time runUntil returns after
    // the completion.
    const auto events = tracking->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "app_api_response_time");
    // The address is split in two: the host property keeps the scheme and the gateway prefix, and
    // the path property holds only the endpoint's part.
    EXPECT_EQ(events[0].properties["host"], service.url("/gateway"));
    EXPECT_EQ(events[0].properties["path"], "/user/ipaddress");
    EXPECT_GT(events[0].properties["response_time"].get<double>(), 0.0);
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_FALSE(hub->reports[0].scope.extras); // a GET has no body to report
}

// The error report of a failed sign-in, as the collector receives it: the password and any
// token-like value never leave the machine, and a reported address has no query.
TEST_F(AccountServer, FailedLoginReportCarriesNoSecrets) {
    auto client = std::make_shared<ErrorReportingClient>();
    auto options = ErrorReportingClient::defaultOptions();
    // Delivery uses the test's executor and HTTP client, so the reports reach the local collector
    // while runUntil is waiting.
    options.delivery.executor = executor;
    options.delivery.http = &http;
    client->start(options);
    client->configureScope([](ErrorScope& scope) { scope.tags = {{"flavor", "qa"}}; });
    // From here on failures go to the real client instead of the recording hub, so this must come
    // before the first request.
    ErrorSending::setCurrentHub(client);

    AppPreferences().setAccessToken(AccessTokenScope::Authorization, "unused");
    service.setFault("POST", "/gateway/user/login", {.status = 502});
    const std::string password = "hunter2-Secret!";
    const auto login = send<NameReply>(
        Endpoint::login, HttpMethod::Post,
        Json{{"username", "alice"}, {"password", password}, {"nested", {{"access_token", "abc"}}}});
    ASSERT_FALSE(login.ok());

    // Produces a second kind of report, for a reply that arrives but cannot be read; its extras
    // hold the address instead of a body.
    reply(200, "not json");
    const auto profile = send<NameReply>(
        Endpoint::profile, HttpMethod::Get, std::nullopt,
        std::map<std::string, std::string>{{"username", "alice"}, {"uuid", "u-123"}});
    ASSERT_FALSE(profile.ok());
    // Reports are delivered separately from the request's completion, so both must have arrived
    // before they are read by position: login first, then profile.
    runUntil([&] { return collector().errorReports().size() == 2; });

    const auto reports = collector().errorReports();
    EXPECT_EQ(reports[0].token, dsn);
    const Json& failed = reports[0].record;
    EXPECT_EQ(failed["level"], 4);
    EXPECT_EQ(failed["tags"], (Json{{"flavor", "qa"}}));
    EXPECT_EQ(failed["error"]["domain"], "VelmoraError");
    EXPECT_EQ(failed["error"]["code"], 502);
    EXPECT_EQ(failed["extras"]["username"], "alice");
    EXPECT_EQ(failed["extras"]["password"], "[redacted]");
    // Redaction reaches nested objects. The value "abc" has nothing telling about it, so it is the
    // key that marks it as secret.
    EXPECT_EQ(failed["extras"]["nested"]["access_token"], "[redacted]");
    EXPECT_EQ(failed["release"], "2.5.0-QA17");
    // The request's query held username and uuid; the reported address ends before the question
    // mark.
    EXPECT_EQ(reports[1].record["extras"]["url"], service.url("/gateway/user/profile"));
    // Searches the raw bodies as sent, so a secret in a field not checked above would be found
    // too.
    for (const auto& request : service.requests("POST", "/collect/errors")) {
        EXPECT_EQ(request.body.find(password), std::string::npos);
        EXPECT_EQ(request.body.find("u-123"), std::string::npos);
    }
}
