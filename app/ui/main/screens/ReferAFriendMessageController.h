#pragma once

#include "app/ui/main/ReferAFriendMessageModel.h"

#include <QLabel>

// The dashboard's refer-a-friend banner: one centred line whose last words are drawn as a link;
// a click anywhere on it opens the refer-a-friend tab.
class ReferAFriendMessageController : public QLabel {
    Q_OBJECT
public:
    explicit ReferAFriendMessageController(QWidget* parent = nullptr);
    ~ReferAFriendMessageController() override;

    ReferAFriendMessageModel& model() { return model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showMessage();

    ReferAFriendMessageModel model_;
    platform::Observation messageObservation_;
    platform::Observation hideObservation_;
};
