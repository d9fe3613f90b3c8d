#pragma once

#include "app/ui/main/NotificationBarModel.h"

#include <QFrame>

class QLabel;
class MoButton;

// The dashboard's message bar: a strip with the bold title and the message, up to two buttons
// and the close control, on the message's colour; collapsed while hidden.
class NotificationBarController : public QFrame {
    Q_OBJECT
public:
    explicit NotificationBarController(QWidget* parent = nullptr);

    NotificationBarModel& model() { return model_; }

private:
    void apply();

    NotificationBarModel model_;
    QLabel* text_;
    MoButton* primary_;
    MoButton* secondary_;
    MoButton* close_;
    std::vector<platform::Observation> observations_;
};
