/*
 * Drives the widgets of a running application over D-Bus: every action and query becomes a JSON
 * object with an "op" field, which call() sends as compact text and whose JSON reply it parses.
 * The waits repeat such queries through processEventsUntil until the reply fits or the time runs
 * out. Actions don't wait for their target, so a test first waits for the control and then acts on
 * it.
 */
#include "tests/e2e/AppDriver.h"

#include "tests/support/SessionBusTest.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace e2e {

namespace {

const QString service = QStringLiteral("com.velmora.E2EDriver");

} // namespace

// Qt keeps bus connections by name and hands back the existing one for a name already in use; the
// fresh UUID gives each driver its own, so the destructor closes no other driver's connection.
// connectionName_ must stay declared before bus_, which is initialised from it.
AppDriver::AppDriver(const std::string& busAddress)
    : connectionName_(QStringLiteral("e2e-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_)) {}

AppDriver::~AppDriver() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool AppDriver::isUp() const {
    // interface() is null without a connection, so the order of these checks matters.
    return bus_.isConnected() && bus_.interface() &&
           bus_.interface()->isServiceRegistered(service).value();
}

bool AppDriver::waitUntilUp(std::chrono::milliseconds timeout) {
    return testsupport::processEventsUntil([this] { return isUp(); }, timeout);
}

QJsonObject AppDriver::call(const QJsonObject& request) const {
    auto message = QDBusMessage::createMethodCall(service, QStringLiteral("/Driver"),
                                                  QStringLiteral("com.velmora.E2EDriver"),
                                                  QStringLiteral("Call"));
    message << QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Generous: under load the application's event loop may answer late.
    const QDBusMessage reply = bus_.call(message, QDBus::Block, 60000);
    // A D-Bus error or time-out takes the shape of a refusal by the driver, so callers check "ok"
    // alone.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {{"ok", false}, {"error", "no answer from the driver: " + reply.errorMessage()}};
    return QJsonDocument::fromJson(reply.arguments().front().toString().toUtf8()).object();
}

std::optional<QJsonObject> AppDriver::control(const QString& name) const {
    const auto shown = call({{"op", "describe"}, {"name", name}}).value("visible").toArray();
    // Two controls of the same name give nullopt just as none does, so waitFor keeps waiting until
    // exactly one is left.
    if (shown.size() != 1)
        return std::nullopt;
    return shown.first().toObject();
}

bool AppDriver::waitFor(const QString& name,
                        const std::function<bool(const QJsonObject&)>& condition,
                        std::chrono::milliseconds timeout) const {
    return testsupport::processEventsUntil(
        [&] {
            const auto found = control(name);
            return found && (!condition || condition(*found));
        },
        timeout);
}

bool AppDriver::waitUntilGone(const QString& name, std::chrono::milliseconds timeout) const {
    return testsupport::processEventsUntil(
        [&] {
            // Asks for the list itself instead of using control(), which would report two matches
            // as nothing shown.
            return call({{"op", "describe"}, {"name", name}}).value("visible").toArray().isEmpty();
        },
        timeout);
}

QJsonObject AppDriver::click(const QString& name, const QString& showing) const {
    return call({{"op", "click"}, {"name", name}, {"showing", showing}});
}

QJsonObject AppDriver::type(const QString& name, const QString& text) const {
    return call({{"op", "type"}, {"name", name}, {"text", text}});
}

QJsonObject AppDriver::key(const QString& name, const QString& keyName) const {
    return call({{"op", "key"}, {"name", name}, {"key", keyName}});
}

QJsonObject AppDriver::choose(const QString& name, const QString& text) const {
    return call({{"op", "choose"}, {"name", name}, {"text", text}});
}

QJsonObject AppDriver::trigger(const QString& actionText) const {
    return call({{"op", "trigger"}, {"text", actionText}});
}

QJsonObject AppDriver::screenshot(const std::filesystem::path& file, const QString& window) const {
    // The request carries only the path, so the folder is made here first.
    std::filesystem::create_directories(file.parent_path());
    return call({{"op", "screenshot"},
                 {"path", QString::fromStdString(file.string())},
                 {"window", window}});
}

std::string AppDriver::shownControls() const {
    // Each list is its own request, so the two may show slightly different moments.
    const auto text = [this](const char* op) {
        return QJsonDocument(call({{"op", op}})).toJson(QJsonDocument::Indented).toStdString();
    };
    return "windows: " + text("windows") + "named controls: " + text("widgets");
}

::testing::AssertionResult succeeded(const QJsonObject& reply) {
    if (reply.value("ok").toBool())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << reply.value("error").toString().toStdString();
}

} // namespace e2e
