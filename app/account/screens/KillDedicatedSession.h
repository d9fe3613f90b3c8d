#pragma once

#include "app/account/KillDedicatedSessionModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class MoButton;

// The sheet that offers to end the other session holding the account's dedicated IP address.
// A successful request and the close button both end the sheet on the main window with 1.
class KillDedicatedSession : public QWidget {
    Q_OBJECT
public:
    explicit KillDedicatedSession(QWidget* parent = nullptr);
    ~KillDedicatedSession() override;

    // The address the server must free; set by the presenter.
    std::string serverIp;
    platform::Observable<bool> requestInProcess{false};
    platform::Observable<std::optional<std::string>> errorMessage;

    void requestKill();
    void handleKillReply(const platform::objectstore::Result<
                         KillDedicatedSessionModel::KillDedicatedSessionResponseModel>& result);
    void dismissSheet();

private:
    void endSheet();

    KillDedicatedSessionModel model_;
    QLabel* errorLabel_;
    MoButton* killButton_;
    MoButton* closeButton_;
    std::vector<platform::Observation> observations_;
};
