#pragma once

#include "platform/error/Error.h"
#include "platform/json/Json.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// The user a report is about.
struct ReportUser {
    std::string userId;
    std::string username;
    friend bool operator==(const ReportUser&, const ReportUser&) = default;
};

// The attributes of one report.
struct ErrorScope {
    // The reporting client's levels; the application uses Info (2) and Error (4).
    enum class Level { Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5 };

    Level level = Level::Error;
    std::map<std::string, std::string> tags;
    std::optional<platform::json::Json> extras; // an object, or none
};

// The error-reporting client's hub as the application uses it. Implementations accept calls
// from any thread.
class ErrorSending {
public:
    virtual ~ErrorSending() = default;

    // Sets, or with nothing clears, the user attached to later reports.
    virtual void setUser(const std::optional<ReportUser>& user) = 0;
    // Sends one report; returns its identifier (empty when nothing was sent).
    virtual std::string capture(const platform::Error& error, const ErrorScope& scope) = 0;
    virtual std::string capture(const std::string& message, const ErrorScope& scope) = 0;
    // A new scope for one report, holding the tags configured at start-up. Changing it changes
    // nothing but the report it is given to.
    virtual ErrorScope currentScope() const = 0;

    // The error-reporting client (ErrorReportingClient::shared) unless replaced.
    static std::shared_ptr<ErrorSending> currentHub();
    // nullptr restores the client.
    static void setCurrentHub(std::shared_ptr<ErrorSending> hub);
};
