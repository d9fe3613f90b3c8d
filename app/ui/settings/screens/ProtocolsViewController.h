#pragma once

#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class ProtocolsModel;
class QComboBox;
class QLabel;

// The Protocol tab of the settings window: automatic protocol (turning it off asks first), the
// protocol used otherwise, and the fallback to another protocol.
class ProtocolsViewController final : public QWidget {
    Q_OBJECT
public:
    // Without a model, one over the standard stores.
    explicit ProtocolsViewController(std::shared_ptr<ProtocolsModel> model = nullptr,
                                     QWidget* parent = nullptr);
    ~ProtocolsViewController() override;

    QSize sizeHint() const override;
    ProtocolsModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLabelColor();

    std::shared_ptr<ProtocolsModel> model_;
    std::vector<platform::Observation> observations_;
    QLabel* protocolLabel_;
    QComboBox* protocolPopUp_ = nullptr;
};
