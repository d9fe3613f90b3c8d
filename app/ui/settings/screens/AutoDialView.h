#pragma once

#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>

class AutoDialModel;
class QLabel;

// The reconnect countdown below the kill-switch alert's texts: one line showing the model's
// message. Loading the view starts the countdown.
class AutoDialView final : public QWidget {
public:
    // Over `model`; without one, over a new model and a new VPN facade.
    explicit AutoDialView(std::shared_ptr<AutoDialModel> model = nullptr,
                          QWidget* parent = nullptr);
    ~AutoDialView() override;

    const std::shared_ptr<AutoDialModel>& model() const { return model_; }

private:
    std::shared_ptr<AutoDialModel> model_;
    QLabel* message_;
    platform::Observation messageObservation_;
};
