/*
 * Checks what an error report carries from the moment of capture to its arrival at a collector.
 * One test captures into a recording hub and reads the scopes directly. The others start a real
 * client from the installed bundle and keys file, capture through it, then run the manual executor
 * on the test thread until the reports have landed in a loopback service. Bundle, keys and user
 * state must therefore be in place before the client starts, and nothing may be read back before
 * the executor has run.
 */
#include "app/core/ErrorReportingClient.h"
#include "app/core/ErrorSender.h"
#include "app/core/StringHelpers.h"
#include "app/core/User.h"
#include "tests/app/core/NetworkTestSupport.h"

#include <thread>

using namespace nettest;
using platform::json::Json;

namespace {

class ErrorReporting : public NetworkTest {
protected:
    std::shared_ptr<ErrorReportingClient> startedClient(const User& user) {
        auto client = std::make_shared<ErrorReportingClient>();
        startErrorReporting(user, *client);
        return client;
    }

    // What the collector received, in order, once `count` reports arrived and the client has
    // nothing left to send.
    std::vector<Json> received(std::size_t count, const ErrorReportingClient& client) {
        // Both conditions matter: the count shows the reports arrived, the empty queue that the
        // client has no further one to send. A time-out is an assertion inside runUntil, which
        // leaves only that helper, so this method still returns whatever came in.
        runUntil([&] {
            return collector().errorReports().size() >= count && client.pendingCount() == 0;
        });
        std::vector<Json> reports;
        for (const auto& item : collector().errorReports())
            reports.push_back(item.record);
        return reports;
    }
};

} // namespace

// The order of the four captures is the test. The second error would show extras leaking from the
// first, and the last one would show a message's Info level or missing tags sticking to later
// reports.
TEST_F(ErrorReporting, EachReportGetsAFreshScopeWithTheStartUpTags) {
    ErrorSender sender(hub);
    const platform::Error error("VelmoraError", 7, "seven");
    sender.capture(error, Json{{"k", 1}});
    sender.capture(error);
    sender.capture("missing credential");
    sender.capture(error);

    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(hub->reports.size(), 4u);
    EXPECT_EQ(hub->reports[0].scope.extras, (Json{{"k", 1}}));
    EXPECT_FALSE(hub->reports[1].scope.extras);
    const auto& message = hub->reports[2];
    EXPECT_EQ(message.message, "missing credential");
    EXPECT_EQ(message.scope.level, ErrorScope::Level::Info);
    EXPECT_TRUE(message.scope.tags.empty());
    const auto& after = hub->reports[3];
    EXPECT_EQ(after.scope.level, ErrorScope::Level::Error);
    EXPECT_EQ(after.scope.tags, (std::map<std::string, std::string>{{"flavor", "qa"}}));
}

TEST_F(ErrorReporting, StartUpSettingsAndUser) {
    struct Row {
        const char* name;
        std::string releaseCode;
        std::function<void(const User&)> account;
        std::optional<Json> user;
    };
    const Row rows[] = {
        {"signed out", "QA", [](const User&) {}, std::nullopt},
        {"signed in", "BETA",
         [](const User& u) {
             u.setLoggedIn(true);
             u.setVpnUsername("vpn1");
             u.setClientId(42);
         },
         Json{{"id", "42"}, {"username", "vpn1"}}},
        {"signed in with an empty name and no client id", "QA",
         [](const User& u) {
             u.setLoggedIn(true);
             u.setVpnUsername("");
             u.setClientId(0);
         },
         Json{{"id", "0"}, {"username", ""}}},
    };
    std::size_t count = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so one row's release code can't carry over into the next.
        auto values = networkInfo();
        values["Release Code"] = row.releaseCode;
        useBundle(values, {resources.path()});
        User user;
        // User objects share one store, so without this the second row's sign-in would still be
        // there for the third.
        user.clearOnLogout();
        row.account(user);
        auto client = startedClient(user);
        ErrorSender(client).capture(platform::Error("X", 1, "one"));
        // The collector keeps its reports for the whole test. Row three therefore waits for three
        // reports and takes the last, which is its own.
        const Json report = received(++count, *client).back();
        EXPECT_EQ(report["tags"], (Json{{"flavor", asciiLowercased(row.releaseCode)}}));
        EXPECT_EQ(report["dist"], "linux-test");
        EXPECT_EQ(report["environment"], "test");
        // For the second row this is 2.5.0-BETA17, while its flavor tag is the lowercased beta.
        EXPECT_EQ(report["release"], "2.5.0-" + row.releaseCode + "17");
        EXPECT_TRUE(report.contains("session"));
        // A report without a user reads as null, which is also what a row without one expects, so
        // the signed-out case checks absence.
        EXPECT_EQ(report.value("user", Json()), row.user.value_or(Json()));
    }
}

TEST_F(ErrorReporting, ConcurrentReportsKeepTheirOwnAttributes) {
    auto client = startedClient(User());
    constexpr int threads = 4;
    constexpr int perThread = 20;
    std::vector<std::thread> senders;
    // The lambda copies t, because the loop goes on changing it, and copies the shared pointer so
    // that each thread holds the client itself.
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([client, t] {
            for (int i = 0; i < perThread; ++i) {
                ErrorSender sender(client);
                if (i % 2)
                    sender.capture("message " + std::to_string(t));
                else
                    sender.capture(platform::Error("T", t, "e"), Json{{"thread", t}});
            }
        });
    for (auto& sender : senders)
        sender.join();
    // Called after the joins, so all 80 captures have been made before the executor starts to
    // deliver them.
    const auto reports = received(threads * perThread, *client);
    ASSERT_EQ(reports.size(), std::size_t(threads * perThread));
    for (const auto& report : reports) {
        if (report.contains("message")) {
            EXPECT_EQ(report["level"], 2);
            EXPECT_EQ(report["tags"], Json::object());
            EXPECT_EQ(report["extras"], Json::object());
        } else {
            EXPECT_EQ(report["level"], 4);
            EXPECT_EQ(report["tags"], (Json{{"flavor", "qa"}}));
            // Thread 3 sends code 3 with extras thread 3, so a report that picked up another
            // thread's extras would not match its own error code.
            EXPECT_EQ(report["extras"], (Json{{"thread", report["error"]["code"]}}));
        }
    }
}

TEST_F(ErrorReporting, WithoutADataSourceNameNothingIsSent) {
    // Replaces one entry of the default keys, and has to happen before the client starts and reads
    // them.
    writeKeys({{"errorReportingDSNMac", ""}});
    auto client = startedClient(User());
    EXPECT_FALSE(client->isEnabled());
    EXPECT_EQ(client->capture(platform::Error("X", 1, "one"), client->currentScope()), "");
    // Moves the manual clock on by two minutes, so that a send put off by a timer would show up in
    // the check below.
    executor->advance(120s);
    EXPECT_TRUE(service.requests("POST", "/collect/errors").empty());
}
