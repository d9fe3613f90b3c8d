/*
 * Decides whether the application is shown light or dark and applies the answer. The constructor
 * records the starting palette, asks the desktop portal once over the session bus and subscribes
 * to its change signal, but applies nothing. refresh() weighs the desktop's answer against the
 * stored preference and hands a differing result to apply(), which stores it, swaps the palette
 * and emits appearanceChanged. A portal signal also goes through refresh(), so a stored light or
 * dark choice still wins over the desktop.
 */
#include "app/core/screens/QtAppearanceProvider.h"

#include "app/core/AppPreferences.h"
#include "app/core/screens/ThemeColors.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";

// nullopt covers 0, numbers above 2 and values that aren't numbers alike; readDesktopAppearance()
// then falls back to the palette.
std::optional<AppearanceProvider::Appearance> schemeAppearance(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // 0 no preference, 1 prefer dark, 2 prefer light.
    if (scheme == 1)
        return AppearanceProvider::Appearance::Dark;
    if (scheme == 2)
        return AppearanceProvider::Appearance::Light;
    return std::nullopt;
}

// The portal answers a variant inside a variant.
QVariant unwrapped(QVariant value) {
    // Peels any depth: a uint inside two variants comes out after two passes.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// The palette is copied before apply() can replace it. Read later, it would be the theme's own,
// and the lightness test would echo the last choice instead of the desktop.
QtAppearanceProvider::QtAppearanceProvider(QObject* parent)
    : QObject(parent), platformPalette_(QGuiApplication::palette()) {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                   QStringLiteral("Read"));
        read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // Holds up the caller for at most 500 ms; a timeout or error gives another message type
        // and leaves portal_ empty.
        const QDBusMessage reply = bus.call(read, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            portal_ = schemeAppearance(unwrapped(reply.arguments().first()));
        bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                    this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    }
}

std::optional<AppearanceProvider::Appearance> QtAppearanceProvider::effectiveAppearance() const {
    // Loaded once, so the test and the cast see the same value even if another thread reads during
    // a change.
    const int value = effective_;
    if (value < 0)
        return Appearance::Light;
    return static_cast<Appearance>(value);
}

AppearanceProvider::Appearance QtAppearanceProvider::readDesktopAppearance() const {
    if (portal_)
        return *portal_;
    const QColor window = platformPalette_.color(QPalette::Window);
    const QColor text = platformPalette_.color(QPalette::WindowText);
    // Window lightness 40 under text lightness 230 gives Dark; a tie gives Light.
    return window.lightness() < text.lightness() ? Appearance::Dark : Appearance::Light;
}

void QtAppearanceProvider::refresh() {
    desktop_ = readDesktopAppearance();
    Appearance wanted = desktop_;
    switch (AppPreferences().appearance()) {
    case AppPreferences::AppearanceOption::Light:
        wanted = Appearance::Light;
        break;
    case AppPreferences::AppearanceOption::Dark:
        wanted = Appearance::Dark;
        break;
    case AppPreferences::AppearanceOption::Default:
        break;
    }
    // The initial -1 matches no appearance, so the first call gets past this even when Light is
    // wanted.
    if (effective_ == static_cast<int>(wanted))
        return;
    apply(wanted);
}

void QtAppearanceProvider::apply(Appearance appearance) {
    // Stored before the palette and the signal go out, so whoever reacts to them already reads the
    // new appearance.
    effective_ = static_cast<int>(appearance);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setPalette(ThemeColors::applicationPalette(appearance));
    emit appearanceChanged(appearance == Appearance::Dark);
}

void QtAppearanceProvider::portalSettingChanged(const QString& group, const QString& key,
                                                const QDBusVariant& value) {
    if (group != QLatin1String("org.freedesktop.appearance") ||
        key != QLatin1String("color-scheme"))
        return;
    // A change back to 0 empties portal_, and the window's lightness decides again.
    portal_ = schemeAppearance(unwrapped(value.variant()));
    refresh();
}

std::shared_ptr<QtAppearanceProvider> QtAppearanceProvider::installForApplication() {
    auto provider = std::make_shared<QtAppearanceProvider>();
    AppearanceProvider::install(provider);
    provider->refresh();
    return provider;
}

std::shared_ptr<QtAppearanceProvider> QtAppearanceProvider::installedProvider() {
    return std::dynamic_pointer_cast<QtAppearanceProvider>(
        std::const_pointer_cast<AppearanceProvider>(AppearanceProvider::installed()));
}

void QtAppearanceProvider::onChange(QObject* receiver, const std::function<void()>& apply) {
    // Binds to the provider installed at this moment; with none, nothing is connected, so
    // installation has to come first.
    if (auto provider = installedProvider())
        connect(provider.get(), &QtAppearanceProvider::appearanceChanged, receiver,
                [apply] { apply(); });
}
