#pragma once

#include "app/core/AlertContent.h"

#include <QDialog>

#include <vector>

class QPushButton;

// One alert as a dialog: the application's icon (with a caution mark for the critical style),
// the title in bold, the message, the accessory view, and the buttons right to left in the
// order added (the first is the default button). Pressing a button finishes the dialog with
// 1000 + its index. Escape presses a button titled "Cancel" when there is one, and the only
// button of an alert that has one.
class AlertDialog final : public QDialog {
    Q_OBJECT
public:
    AlertDialog(const AlertContent& alert, QWidget* parent);

    const std::vector<QPushButton*>& buttons() const { return buttons_; }

public slots:
    void reject() override;

private:
    std::vector<QPushButton*> buttons_;
    int cancelResponse_ = 0; // 0: none
};
