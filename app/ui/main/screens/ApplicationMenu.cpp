/*
 * Builds the menu once, in the order shown, from the window's shared actions and from entries of
 * its own. Each of these own entries passes its trigger straight on to the handler, or to
 * showAbout for the about entry. The about window is kept apart from any menu, in one pointer that
 * the whole process shares.
 */
#include "app/ui/main/screens/ApplicationMenu.h"

#include "app/account/StatusMenuOptionsHandler.h"
#include "app/cloud/screens/MainViewController.h"
#include "app/core/Localization.h"
#include "app/core/screens/WindowFrame.h"
#include "app/ui/main/WindowPlacement.h"
#include "app/ui/main/screens/MainWindowController.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

// The caption is looked up once, here, so a later change of language does not reach an entry
// already made. `name` becomes the object name and is not shown.
QAction* addEntry(QMenu& menu, const char* key, const char* name) {
    auto* action = menu.addAction(text(key));
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

ApplicationMenu::ApplicationMenu(StatusMenuOptionsHandler& handler, MainWindowController& window,
                                 QWidget* parent)
    : QMenu(parent) {
    setObjectName(QStringLiteral("applicationMenu"));
    setAccessibleName(text("menu.button"));
    // QMenu does not take over an action made elsewhere, so this one stays with its owner when the
    // menu is destroyed.
    addAction(window.settingsAction());
    addSeparator();
    connect(addEntry(*this, "menu.check.updates", "checkForUpdatesAction"), &QAction::triggered,
            this, [&handler] { handler.checkForUpdate(); });
    connect(addEntry(*this, "menu.contact.support", "contactSupportAction"), &QAction::triggered,
            this, [&handler] { handler.contactSupport(); });
    connect(addEntry(*this, "menu.faq", "faqAction"), &QAction::triggered, this,
            [&handler] { handler.showFaq(); });
    // The parent is the window and not this menu, so the dialog can outlive the menu that opened
    // it.
    connect(addEntry(*this, "menu.about", "aboutAction"), &QAction::triggered, this,
            [&window] { showAbout(&window); });
    addSeparator();
    connect(addEntry(*this, "menu.logout", "logoutAction"), &QAction::triggered, this,
            [&handler] { handler.logout(); });
    addAction(window.quitAction());
}

QWidget* ApplicationMenu::showAbout(QWidget* parent) {
    // Closing deletes the dialog (WA_DeleteOnClose) and QPointer then turns null, so the next call
    // builds a new one. While one is open, `parent` is ignored.
    static QPointer<QDialog> open;
    if (!open) {
        open = new QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
        open->setObjectName(QStringLiteral("aboutWindow"));
        open->setAttribute(Qt::WA_DeleteOnClose);
        open->setWindowTitle(text("about.title"));
        auto* layout = new QVBoxLayout(open);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MainViewController(open));
        // As large as the screen's available area allows with the frame (a small screen at
        // scale 2 is less than 380 points high).
        open->setFixedSize(windowplacement::fittedContentSize(
            QSize(360, 380), windowframe::margins(*open), windowframe::availableArea(*open)));
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}
