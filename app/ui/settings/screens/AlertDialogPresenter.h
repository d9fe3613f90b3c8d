#pragma once

#include "app/core/AlertPresenter.h"

#include <memory>

class AlertDialog;
class QtSheetHost;

// Shows alerts as window-modal dialogs on their window, attached to it as its sheet through the
// application's QtSheetHost.
class AlertDialogPresenter final : public AlertPresenter {
public:
    explicit AlertDialogPresenter(std::shared_ptr<QtSheetHost> host);

    // Makes one over `host` and installs it as the application's AlertPresenter.
    static std::shared_ptr<AlertDialogPresenter>
    installForApplication(std::shared_ptr<QtSheetHost> host);

    void beginSheet(const AlertContent& alert, WindowId window, Completion completion) override;

    // The alert dialog shown last, while it is open (tests take screenshots of it).
    AlertDialog* lastDialog() const;

private:
    std::shared_ptr<QtSheetHost> host_;
    WindowId lastWindow_;
};
