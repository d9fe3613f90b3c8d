#pragma once

#include "app/core/AppearanceProvider.h"

#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The appearance the application is shown in: the user's choice in the settings (light or dark),
// or with "system default" the desktop's colour scheme: the freedesktop portal's
// "org.freedesktop.appearance" "color-scheme" (1 prefers dark, followed as it changes), else the
// lightness of the platform's own window colour. refresh() re-reads both and, on a change, gives
// the application the theme palette of the new appearance and emits appearanceChanged. The
// effective appearance may be read from any thread.
class QtAppearanceProvider final : public QObject, public AppearanceProvider {
    Q_OBJECT
public:
    explicit QtAppearanceProvider(QObject* parent = nullptr);

    std::optional<Appearance> effectiveAppearance() const override;
    // Re-reads the user's choice and the desktop's scheme; applies the palette when it changed
    // (and on the first call).
    void refresh();
    // The desktop's own preference, as last read.
    Appearance desktopAppearance() const { return desktop_; }

    // Makes one, installs it as the application's AppearanceProvider and applies it.
    static std::shared_ptr<QtAppearanceProvider> installForApplication();
    // The installed provider when it is this kind, else nullptr.
    static std::shared_ptr<QtAppearanceProvider> installedProvider();
    // Calls `apply` whenever the installed provider's appearance changes, while `receiver` lives.
    static void onChange(QObject* receiver, const std::function<void()>& apply);

signals:
    void appearanceChanged(bool dark);

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    Appearance readDesktopAppearance() const;
    void apply(Appearance appearance);

    QPalette platformPalette_;
    Appearance desktop_ = Appearance::Light;
    std::optional<Appearance> portal_;
    std::atomic<int> effective_{-1}; // -1 until the first refresh, else the Appearance
};
