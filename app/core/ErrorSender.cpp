/*
 * Reports errors and messages through a hub, each with its own copy of the hub's current scope,
 * and starts the reporting client for a user.
 */
#include "app/core/ErrorSender.h"

#include "app/core/ErrorReportingClient.h"
#include "app/core/StringHelpers.h"
#include "app/core/User.h"
#include "platform/bundle/Bundle.h"

ErrorSender::ErrorSender(std::shared_ptr<ErrorSending> reportingHub)
    : reportingHub(std::move(reportingHub)) {}

void ErrorSender::capture(const platform::Error& error,
                          const std::optional<platform::json::Json>& extras) {
    ErrorScope scope = reportingHub->currentScope();
    scope.level = ErrorScope::Level::Error;
    // Replaces the extras of the scope, even when none are given.
    scope.extras = extras;
    reportingHub->capture(error, scope);
}

void ErrorSender::capture(const std::string& message) {
    ErrorScope scope = reportingHub->currentScope();
    scope.level = ErrorScope::Level::Info;
    // A plain message goes out without the base scope's tags, the flavor included.
    scope.tags.clear();
    scope.extras.reset();
    reportingHub->capture(message, scope);
}

void startErrorReporting(const User& user) {
    startErrorReporting(user, *ErrorReportingClient::shared());
}

void startErrorReporting(const User& user, ErrorReportingClient& client) {
    client.start(ErrorReportingClient::defaultOptions());
    client.configureScope([](ErrorScope& scope) {
        // Replaces all tags set before; the release code "BETA" gives the flavor "beta".
        scope.tags = {{"flavor", asciiLowercased(platform::Bundle::main()->releaseCode())}};
    });
    const auto username = user.vpnUsername();
    // Reports are tied to a user only when there is both a login and a VPN username.
    if (user.loggedIn() && username)
        client.setUser(ReportUser{std::to_string(user.clientId()), *username});
}
