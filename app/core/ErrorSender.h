#pragma once

#include "app/core/ErrorSending.h"

#include <memory>
#include <optional>
#include <string>

class User;

// Reports an error or a message through the error-reporting hub. Cheap: build one where a
// report is needed. Reporting never fails towards the caller.
class ErrorSender {
public:
    explicit ErrorSender(std::shared_ptr<ErrorSending> reportingHub = ErrorSending::currentHub());
    virtual ~ErrorSender() = default;

    // Level error, the given extras (none when absent), the start-up tags.
    virtual void capture(const platform::Error& error,
                         const std::optional<platform::json::Json>& extras = std::nullopt);
    // Level info, no tags, no extras.
    void capture(const std::string& message);

    std::shared_ptr<ErrorSending> reportingHub;
};

class ErrorReportingClient;

// Starts the error-reporting client with its start-up settings, tags its reports with "flavor"
// = the release code in lower case and, when the account is signed in and has a VPN user name,
// sets the reported user (the client id in decimal and that name).
void startErrorReporting(const User& user);
void startErrorReporting(const User& user, ErrorReportingClient& client);
