/*
 * Turns an alert into a window-modal dialog on the window it belongs to and hands the dialog's
 * finishing code to the caller's completion. The sheet host does the lookups both ways, from
 * window id to parent widget when showing and from window id to open sheet afterwards.
 */
#include "app/ui/settings/screens/AlertDialogPresenter.h"

#include "app/core/screens/QtSheetHost.h"
#include "app/ui/settings/screens/AlertDialog.h"
#include "platform/log/Log.h"

AlertDialogPresenter::AlertDialogPresenter(std::shared_ptr<QtSheetHost> host)
    : host_(std::move(host)) {}

std::shared_ptr<AlertDialogPresenter>
AlertDialogPresenter::installForApplication(std::shared_ptr<QtSheetHost> host) {
    auto presenter = std::make_shared<AlertDialogPresenter>(std::move(host));
    AlertPresenter::install(presenter);
    return presenter;
}

void AlertDialogPresenter::beginSheet(const AlertContent& alert, WindowId window,
                                      Completion completion) {
    QWidget* parent = host_->window(window);
    // Without a window the alert is only logged, and the completion does not run.
    if (!parent) {
        platform::printLine("Alert \"" + alert.messageText + "\" not shown: its window is gone");
        return;
    }
    auto* dialog = new AlertDialog(alert, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    host_->attachSheet(parent, dialog, SheetHost::SheetKind::Panel);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [completion = std::move(completion)](int response) {
                         if (completion)
                             completion(response);
                     });
    lastWindow_ = window;
    dialog->open();
}

AlertDialog* AlertDialogPresenter::lastDialog() const {
    // Null too when the window's sheet is of another kind.
    return qobject_cast<AlertDialog*>(host_->sheet(lastWindow_));
}
