#pragma once

#include "app/ui/main/ReferAFriendMessageModel.h"

#include <QWidget>

class QLabel;

// The dashboard's refer-a-friend banner: one centred line whose last words are drawn as a link;
// a click anywhere on the line, or Return or Space while it has the keyboard (a Tab stop with a
// ring), opens the refer-a-friend tab. The model's `hide` hides the line, not the controller,
// which stays shown with the dashboard page: each time the page comes into view counts once as
// the banner being viewed (un-minimising the window does not).
class ReferAFriendMessageController : public QWidget {
    Q_OBJECT
public:
    explicit ReferAFriendMessageController(QWidget* parent = nullptr);
    ~ReferAFriendMessageController() override;

    ReferAFriendMessageModel& model() { return model_; }
    QLabel* messageLabel() const { return label_; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessage();
    // Whether a click at `position` (in this widget) lands on the shown line.
    bool onLine(const QPoint& position) const;

    ReferAFriendMessageModel model_;
    QLabel* label_;
    platform::Observation messageObservation_;
    platform::Observation hideObservation_;
};
