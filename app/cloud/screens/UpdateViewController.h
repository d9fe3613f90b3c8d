#pragma once

#include "app/cloud/UpdateModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class MoButton;
class QLabel;
class QProgressBar;
class WebView;

// The in-app update screen: the offered version and its release notes in a web view (loaded on
// every appearance, links the user clicks go to the browser), and the buttons to install now, be
// reminded later (an optional update) or quit (a forced one). While the package downloads, a
// progress bar, the time left and a cancel button take the buttons' place.
class UpdateViewController : public QWidget {
    Q_OBJECT
public:
    explicit UpdateViewController(std::shared_ptr<UpdateModel> model = nullptr,
                                  QWidget* parent = nullptr);
    ~UpdateViewController() override;

    UpdateModel& model() const { return *model_; }
    WebView* webView() const { return webView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();

    std::shared_ptr<UpdateModel> model_;
    WebView* webView_;
    QLabel* version_;
    QProgressBar* progress_;
    QLabel* timeRemaining_;
    QWidget* offerButtons_;
    QWidget* downloadRow_;
    MoButton* remindLater_;
    MoButton* quit_;
    std::vector<platform::Observation> observers_;
};
