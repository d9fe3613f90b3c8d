#pragma once

#include "app/core/AlertContent.h"

#include <QDialog>

#include <vector>

class QPushButton;

// One alert as a dialog: the application's icon (with a caution mark for the critical style),
// the title in bold, the message, the accessory view, and the buttons right to left in the
// order added (the first is the default button). Pressing a button finishes the dialog with
// 1000 + its index. Escape and the window's close button finish it with the alert's
// escapeResponse(): its way out, its only button, or no button's answer.
class AlertDialog final : public QDialog {
    Q_OBJECT
public:
    AlertDialog(const AlertContent& alert, QWidget* parent);

    const std::vector<QPushButton*>& buttons() const { return buttons_; }

public slots:
    void reject() override;

private:
    std::vector<QPushButton*> buttons_;
    int escapeResponse_;
};
