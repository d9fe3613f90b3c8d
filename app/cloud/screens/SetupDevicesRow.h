#pragma once

#include "app/ui/main/SetupDevicesRowModel.h"

#include <QPixmap>
#include <QWidget>

#include <any>

class MoButton;
class QLabel;

// One row of the set-up-devices page: a card with the device's icon (the variant of the current
// appearance; a placeholder when the icon cannot be read), its name and a button that opens its
// page. The card takes the theme's "CardTint" while the pointer is over the row, else "Card".
class SetupDevicesRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSide = 32;

    explicit SetupDevicesRow(QWidget* parent = nullptr);

    // A SetupDevicesModel::Devices::Device; anything else keeps the icon and name shown.
    void setObjectValue(std::any value);
    SetupDevicesRowModel& model() { return model_; }

    // The decoded icon; null when there is none (the placeholder shows).
    const QPixmap& iconImage() const { return iconImage_; }
    MoButton* openButton() const { return open_; }

    void openURLClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void applyFill();
    void showIcon();

    SetupDevicesRowModel model_;
    QPixmap iconImage_;
    QColor fill_;
    QLabel* icon_;
    QLabel* name_;
    MoButton* open_;
    platform::Observation iconObservation_;
    platform::Observation fillObservation_;
};
