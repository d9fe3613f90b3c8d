#pragma once

#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>

class MoButton;
class QLabel;
class StatusMenuModel;

// The content of the status item's popover: the connection state, with its image and text, and
// a connect toggle, bound to a StatusMenuModel through the main window's value transformers.
class StatusMenuController : public QWidget {
    Q_OBJECT
public:
    explicit StatusMenuController(std::shared_ptr<StatusMenuModel> model,
                                  QWidget* parent = nullptr);

    const std::shared_ptr<StatusMenuModel>& model() const { return model_; }
    void setModel(std::shared_ptr<StatusMenuModel> model);

    // The toggle's action.
    void toggleConnection();

private:
    void bind();
    void showState(std::int64_t state);

    std::shared_ptr<StatusMenuModel> model_;
    QLabel* image_;
    QLabel* state_;
    MoButton* toggle_;
    platform::Observation observation_;
};
