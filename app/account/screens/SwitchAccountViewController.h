#pragma once

#include "app/account/AccountSelectionDelegate.h"
#include "app/account/SwitchAccountModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class MoButton;

// The account switcher, shown as a sheet: the login's VPN accounts (refreshed from the account
// server unless the login screen asks for the list it just stored), Switch and Cancel. The
// account in use cannot be chosen.
class SwitchAccountViewController : public QWidget {
    Q_OBJECT
public:
    explicit SwitchAccountViewController(QWidget* parent = nullptr);
    ~SwitchAccountViewController() override;

    SwitchAccountModel& model() const { return *model_; }

    platform::Observable<bool> switchButtonDisable{true};
    platform::Observable<bool> fetchingAccountStatus{true};
    platform::Observable<std::optional<std::string>> errorMessage;
    // The presenting screen, which outlives its sheet.
    AccountSelectionDelegate* delegate = nullptr;
    // Set by the login screen: the stored list is shown without asking the server.
    std::optional<std::string> fetchAccountNotification;

    // Runs each time the sheet is about to show.
    void viewWillAppear();
    void switchAccount();
    void cancel();
    // The table's selection moved to `row` (-1: none).
    void tableViewSelectionDidChange(int row);

    // The accounts the table shows, in order.
    const std::vector<VPNAccount>& arrangedObjects() const { return arranged_; }
    QListWidget* tableView() const { return tableView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadTable();

    std::shared_ptr<SwitchAccountModel> model_;
    std::vector<VPNAccount> arranged_;
    QListWidget* tableView_;
    QLabel* errorLabel_;
    QWidget* progress_;
    MoButton* switchButton_;
    MoButton* cancelButton_;
    std::vector<platform::Observation> observations_;
    bool appeared_ = false;
};
