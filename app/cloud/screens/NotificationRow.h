#pragma once

#include "app/cloud/AppNotification.h"
#include "app/cloud/NotificationRowModel.h"

#include "app/cloud/screens/CloudCard.h"

#include <optional>

class MoButton;

// One message of the notifications page: its icon, title, text and relative date, a close
// control (hidden for persistent messages) and up to two call-to-action buttons (hidden without
// a title). The background lightens while the pointer is over it.
class NotificationRow : public CloudCard {
    Q_OBJECT
public:
    NotificationRow(AppNotification notification,
                    NotificationRowModel::ShowPreferences showPreferences,
                    QWidget* parent = nullptr);

    const AppNotification& notification() const { return notification_; }
    // Takes `notification` in place of its own when it shows the same: the same stored message,
    // differing at most in whether it was seen. False, and nothing changed, otherwise.
    bool takeUnchanged(const AppNotification& notification);
    NotificationRowModel model;

    void primaryButtonClicked();
    void secondaryButtonClicked();
    void close();

private:
    AppNotification notification_;
    NotificationRowModel::ShowPreferences showPreferences_;
};
