#pragma once

#include "app/cloud/TroubleshootModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class MoButton;
class QLabel;

// The troubleshooting sheet the connection pages turn to after an attempt fails: while the
// account is checked it says so; then it shows the advice's title and message and up to three
// buttons (a button without a title is hidden), each running its remedy. Cancel reports and
// leaves the sheet. The check runs once per connection attempt, each time the sheet shows.
class TroubleshootViewController : public QWidget {
    Q_OBJECT
public:
    explicit TroubleshootViewController(std::shared_ptr<TroubleshootModel> model,
                                        QWidget* parent = nullptr);
    ~TroubleshootViewController() override;

    TroubleshootModel& model() const { return *model_; }

    void cancelButtonClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();

    std::shared_ptr<TroubleshootModel> model_;
    QLabel* title_;
    QLabel* message_;
    QLabel* loading_;
    MoButton* primary_;
    MoButton* secondary_;
    MoButton* tertiary_;
    std::vector<platform::Observation> observers_;
};
