#include "app/ui/settings/screens/PreferencesWindowController.h"

#include "app/core/AppearanceProvider.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"
#include "app/ui/settings/screens/GeneralViewController.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/ProtocolsViewController.h"
#include "app/ui/settings/screens/QtSheetHost.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<PreferencesWindowController> openWindow;
}

PreferencesWindowController::PreferencesWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window), tabs_(new PreferencesViewController(this)) {
    setObjectName(QStringLiteral("preferencesWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setScreen(PreferencesViewController::General, new GeneralViewController);
    tabs_->setScreen(PreferencesViewController::Protocol, new ProtocolsViewController);
    applySurface();
    QtAppearanceProvider::onChange(this, [this] { applySurface(); });
    if (auto host = QtSheetHost::shared())
        host->addWindow(this);
    setWindowTitle(tabs_->label(tabs_->selectedTab()));
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::applySurface() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
    setPalette(palette);
    setAutoFillBackground(true);
}

PreferencesWindowController* PreferencesWindowController::showPreferences() {
    if (!openWindow)
        openWindow = new PreferencesWindowController;
    openWindow->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        openWindow->raise();
        openWindow->activateWindow();
    }
    return openWindow;
}

PreferencesWindowController* PreferencesWindowController::current() {
    return openWindow;
}
