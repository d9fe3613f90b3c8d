#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace e2e {

// The test's side of the widget driver loaded into the running application: requests over the
// application's session bus, and waits on what the windows show.
class AppDriver {
public:
    explicit AppDriver(const std::string& busAddress);
    ~AppDriver();

    // Waits until the driver answers on the bus.
    bool waitUntilUp(std::chrono::milliseconds timeout);
    bool isUp() const;

    // One request; a reply with "ok" false when the call itself fails.
    QJsonObject call(const QJsonObject& request) const;

    // The visible control named `name` (accessible or object name), if exactly one is shown.
    std::optional<QJsonObject> control(const QString& name) const;
    // Waits until a control named `name` is shown and `condition` holds for it.
    bool waitFor(const QString& name, const std::function<bool(const QJsonObject&)>& condition = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Waits until no control named `name` is shown.
    bool waitUntilGone(const QString& name,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

    // Actions; each answers the driver's reply ("ok", "error").
    // `showing`: of the controls so named, the one showing that text.
    QJsonObject click(const QString& name, const QString& showing = {}) const;
    QJsonObject type(const QString& name, const QString& text) const;
    QJsonObject key(const QString& name, const QString& key) const;
    QJsonObject choose(const QString& name, const QString& text) const;
    QJsonObject trigger(const QString& actionText) const;

    // A picture of the shown window named `window` with its sheets (every shown window when
    // `window` is empty), written to `file`.
    QJsonObject screenshot(const std::filesystem::path& file, const QString& window = {}) const;
    // The windows and the shown named controls, for failure messages.
    std::string shownControls() const;

private:
    QString connectionName_;
    QDBusConnection bus_;
};

// "ok" of a driver reply, with its error as the failure message.
::testing::AssertionResult succeeded(const QJsonObject& reply);

} // namespace e2e
