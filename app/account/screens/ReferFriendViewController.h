#pragma once

#include "app/account/ReferAFriendModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class MoButton;

// The main window's refer-a-friend page: invitations left and sent, and sharing the invitation
// that carries the account's referral link: copying the link ("Link copied" shows for a moment)
// or, where the desktop has a mail program, sending the invitation by e-mail.
class ReferFriendViewController : public QWidget {
    Q_OBJECT
public:
    // How long "Link copied" shows.
    static constexpr int linkCopiedMs = 2000;

    explicit ReferFriendViewController(QWidget* parent = nullptr);
    ~ReferFriendViewController() override;

    ReferAFriendModel& model() const { return *model_; }
    platform::Observable<std::string> invitesAvailable{std::string("00")};
    platform::Observable<std::string> invitesSent{std::string("00")};
    platform::Observable<bool> loadingDetails{false};
    platform::Observable<std::optional<std::string>> errorMessage;
    std::optional<std::string> referralLink;

    void viewWillAppear();
    void shareAppButtonClicked(QWidget* sender);
    // Shows the share menu below `anchor`; nothing without a link.
    void showSharePicker(QWidget* anchor);
    void copyReferralLink();
    // The text shared: the invitation with the link; nothing without a link.
    std::optional<std::string> sharedItem() const;
    // The invitation as a "mailto:" address (subject and body); nothing without a link.
    std::optional<std::string> invitationMailLink() const;
    // The services offered for the item: "Copy Link" first (when its image loads), then the
    // proposed ones.
    std::vector<QAction*> sharingServices(QMenu* picker, const std::vector<QAction*>& proposed);
    // The share menu while it shows.
    QMenu* sharePicker() const { return picker_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<ReferAFriendModel> model_;
    QLabel* availableValue_;
    QLabel* sentValue_;
    QLabel* errorLabel_;
    MoButton* shareButton_;
    QLabel* linkCopiedLabel_;
    QTimer* linkCopiedTimer_;
    QWidget* busy_;
    QMenu* picker_ = nullptr;
    std::vector<platform::Observation> observations_;
};
