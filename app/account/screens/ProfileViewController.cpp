/*
 * Shows the account's profile and add-ons with the actions that belong to them. The page's state
 * sits in observables: bindViews ties them to the widgets, and the loading code sets the
 * observables instead of the widgets. Showing the view or changing the VPN account clears the
 * messages and calls loadProfile, whose reply goes to showProfile. That fills in the plain values
 * first, then lets updateExpiryState and updateSubscriptionStatusMessage replace or add to them. A
 * change of the signed-in flag blanks the personal fields without loading anything.
 */
#include "app/account/screens/ProfileViewController.h"

#include "app/account/AccountStatusLine.h"
#include "app/account/SwitchAccountModel.h"
#include "app/account/VelmoraService.h"
#include "app/account/screens/FlippedView.h"
#include "app/account/screens/ScreenParts.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Alert.h"
#include "app/core/AppLink.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/Workspace.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/AddonDialogPresenting.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using screenparts::text;

std::string localized(const char* key) {
    return Localization::localizedString(key);
}
QString qtext(const std::string& value) {
    return QString::fromStdString(value);
}

// The accessible name is read back from the button, so the title has to be set first. That name is
// also what describes the copy button, whose title buildView blanks afterwards.
MoButton* makeButton(QWidget* parent, const char* key, const char* name) {
    auto* button = new MoButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setTitle(text(key));
    button->setAccessibleName(button->text());
    button->setCornerRadius(6);
    button->setMinimumHeight(30);
    button->setPointingHandCursor(true);
    return button;
}

// Starts hidden, because a message has no text until bindMessage receives a value for it.
QLabel* makeMessage(QWidget* parent, const char* name) {
    auto* label = PlainText::label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Builds the link from the user as stored at the moment of the click, so after an account switch
// it carries the new account's name and id.
std::string memberArea(AppLink link) {
    const User user;
    return user.memberAreaURL(link, user.vpnUsername(), user.uuid());
}

} // namespace

// buildView must come first, since the observers and applyTheme use the widget pointers it sets.
// Nothing is fetched here: the first load comes from showEvent.
ProfileViewController::ProfileViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profileView"));
    model_ = std::make_shared<ProfileModel>(accountServer(), User(), EventTracker(),
                                            PreservedPreferences());
    buildView();
    bindViews();
    registerObservers();
    applyTheme();
    QtAppearanceProvider::onChange(this, [this] { applyTheme(); });
}

// Stops a "copied" hint that is still counting down. Its closure checks a QPointer as well, so it
// would do nothing without the view.
ProfileViewController::~ProfileViewController() {
    if (usernameCopiedTimer_)
        usernameCopiedTimer_->invalidate();
}

// Creates the widgets once and fixes their layout. Values and most visibility are left to
// bindViews, and colours to applyTheme.
void ProfileViewController::buildView() {
    auto* title = screenparts::makeTitle(this, text("profile.title"), 1.5);

    auto* content = new FlippedView;
    content->setObjectName(QStringLiteral("profileContentView"));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(10);
    // The values can be selected with the mouse, so any of them can be copied by hand; only the
    // username has a button for it.
    auto value = [content](const char* name) {
        auto* label = PlainText::label(content);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    emailValue_ = value("emailLabel");
    usernameValue_ = value("usernameLabel");
    typeValue_ = value("subscriptionTypeLabel");
    statusValue_ = value("subscriptionStatusLabel");
    expiryValue_ = value("expiryLabel");
    billingValue_ = value("billingCycleLabel");
    copyButton_ = makeButton(content, "profile.copy-username", "copyUsernameButton");
    copyButton_->setIcon(Images::icon("ProfileUsernameCopy"));
    // Blanked after makeButton has taken the accessible name from the title, leaving an icon-only
    // button that still has a name and, below, a tooltip.
    copyButton_->setTitle({});
    copyButton_->setFlat(true);
    copyButton_->setFixedSize(26, 26);
    copyButton_->setToolTip(text("profile.copy-username"));
    copiedLabel_ = PlainText::label(text("profile.username-copied"), content);
    copiedLabel_->setObjectName(QStringLiteral("usernameCopiedLabel"));
    copiedLabel_->hide();
    auto* usernameRow = new QHBoxLayout;
    usernameRow->addWidget(usernameValue_);
    usernameRow->addWidget(copyButton_);
    usernameRow->addWidget(copiedLabel_);
    usernameRow->addStretch(1);
    form->addRow(text("profile.email"), emailValue_);
    form->addRow(text("profile.username"), usernameRow);
    form->addRow(text("profile.subscription"), typeValue_);
    form->addRow(text("profile.status"), statusValue_);
    form->addRow(text("profile.expiry"), expiryValue_);
    form->addRow(text("profile.billing"), billingValue_);

    expiryReasonLabel_ = makeMessage(content, "expiryReasonLabel");
    graceLabel_ = makeMessage(content, "gracePeriodMessageLabel");
    subscriptionLabel_ = makeMessage(content, "subscriptionStatusMessageLabel");
    renewButton_ = makeButton(content, "profile.renew", "renewNowButton");
    graceButton_ = makeButton(content, "profile.update-payment", "gracePeriodButton");
    subscriptionStatusButton_ = makeButton(content, "profile.renew", "subscriptionStatusButton");

    addonsTitle_ = PlainText::label(text("profile.addons"), content);
    addonsTitle_->setObjectName(QStringLiteral("addonsTitleLabel"));
    QFont sectionFont = addonsTitle_->font();
    sectionFont.setWeight(QFont::DemiBold);
    addonsTitle_->setFont(sectionFont);
    addonsTable_ = new QTableWidget(0, 2);
    addonsTable_->setObjectName(QStringLiteral("addonsTableWidget"));
    addonsTable_->horizontalHeader()->hide();
    addonsTable_->verticalHeader()->hide();
    // showProfile computes the height of the list as rows times RowHight, so the rows must be
    // exactly this high. Changing one without the other would cut rows off or leave a gap.
    addonsTable_->verticalHeader()->setDefaultSectionSize(RowHight);
    addonsTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    addonsTable_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    addonsTable_->setShowGrid(false);
    addonsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addonsTable_->setSelectionMode(QAbstractItemView::NoSelection);
    addonsTable_->setFrameShape(QFrame::NoFrame);
    scrollView_ = new QScrollArea(content);
    scrollView_->setObjectName(QStringLiteral("addonsScrollArea"));
    // The table was created without a parent; the scroll area takes ownership of it here.
    scrollView_->setWidget(addonsTable_);
    scrollView_->setWidgetResizable(true);
    scrollView_->setFrameShape(QFrame::NoFrame);
    // The list takes no space until constraintScrollViewHeight brings a height computed from the
    // number of add-ons.
    scrollView_->setFixedHeight(0);
    dedicatedIpButton_ = makeButton(content, "profile.addons.dedicated-ip", "dedicatedIpButton");
    portForwardingButton_ =
        makeButton(content, "profile.addons.port-forwarding", "portForwardingButton");
    auto* addonButtons = new QHBoxLayout;
    addonButtons->addWidget(dedicatedIpButton_);
    addonButtons->addWidget(portForwardingButton_);
    addonButtons->addStretch(1);

    memberAreaButton_ = makeButton(content, "profile.member-area", "memberAreaButton");
    switchUserButton_ = makeButton(content, "profile.switch-account", "switchUserButton");
    logoutButton_ = makeButton(content, "profile.logout", "logoutButton");
    auto* actions = new QHBoxLayout;
    actions->addWidget(memberAreaButton_);
    actions->addWidget(switchUserButton_);
    actions->addStretch(1);
    actions->addWidget(logoutButton_);
    // The copy button is left out on purpose: its size is fixed at 26 by 26, and a minimum width
    // of 120 would break that.
    for (MoButton* button :
         {renewButton_, graceButton_, subscriptionStatusButton_, dedicatedIpButton_,
          portForwardingButton_, memberAreaButton_, switchUserButton_, logoutButton_})
        button->setMinimumWidth(120);

    busy_ = screenparts::makeBusyBar(content, "loadingProgressBar");

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(busy_);
    column->addLayout(form);
    // Each message sits directly above its own button, and the two are shown and hidden together
    // by bindMessage.
    column->addWidget(expiryReasonLabel_);
    column->addWidget(renewButton_, 0, Qt::AlignLeft);
    column->addWidget(graceLabel_);
    column->addWidget(graceButton_, 0, Qt::AlignLeft);
    column->addWidget(subscriptionLabel_);
    column->addWidget(subscriptionStatusButton_, 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(addonsTitle_);
    column->addWidget(scrollView_);
    column->addLayout(addonButtons);
    column->addStretch(1);
    column->addLayout(actions);

    // Only the content scrolls; the title is placed outside this area and stays in view. The
    // add-on list has its own smaller scroll area inside this one.
    auto* page = new QScrollArea(this);
    page->setObjectName(QStringLiteral("profileScrollArea"));
    // Hands the content, so far without a parent, over to the scroll area, which owns it from here
    // on. Its layout is already in place, as Qt requires before this call.
    page->setWidget(content);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->addWidget(title);
    layout->addWidget(page, 1);

    connect(copyButton_, &QPushButton::clicked, this, [this] { copyUsernameClicked(); });
    connect(memberAreaButton_, &QPushButton::clicked, this, [this] { memberAreaClicked(); });
    connect(renewButton_, &QPushButton::clicked, this, [this] { renewNowClicked(); });
    connect(graceButton_, &QPushButton::clicked, this, [this] { gracePeriodClicked(); });
    connect(subscriptionStatusButton_, &QPushButton::clicked, this,
            [this] { subcriptionStatusButtonClicked(); });
    connect(switchUserButton_, &QPushButton::clicked, this, [this] { switchUserClicked(); });
    connect(logoutButton_, &QPushButton::clicked, this, [this] { logoutClicked(); });
    connect(dedicatedIpButton_, &QPushButton::clicked, this,
            [this] { buyDedicatedIPAddonsClicked(); });
    connect(portForwardingButton_, &QPushButton::clicked, this,
            [this] { buyPortForwardingAddonsClicked(); });
}

// The observations are kept in bindings_ for the life of the view. The closures hold plain widget
// pointers, which is sound because the widgets are descendants of this view and are not replaced.
void ProfileViewController::bindViews() {
    auto bindText = [this](platform::Observable<std::string>& property, QLabel* label) {
        bindings_.push_back(property.observe(
            [label](const std::string& value) { label->setText(qtext(value)); }, true));
    };
    // Ties a message to the button that goes with it: nullopt empties the label and hides both, a
    // value shows both. The companion may be null for a message that has no button.
    auto bindMessage = [this](platform::Observable<std::optional<std::string>>& property,
                              QLabel* label, QWidget* companion) {
        bindings_.push_back(property.observe(
            [label, companion](const std::optional<std::string>& value) {
                label->setText(qtext(value.value_or("")));
                label->setVisible(value.has_value());
                if (companion)
                    companion->setVisible(value.has_value());
            },
            true));
    };
    bindText(email, emailValue_);
    bindText(subscriptionType, typeValue_);
    bindText(subscriptionStatus, statusValue_);
    bindText(expiry, expiryValue_);
    bindText(billingCycle, billingValue_);
    bindings_.push_back(username.observe(
        [this](const std::optional<std::string>& value) {
            usernameValue_->setText(qtext(value.value_or("")));
            // With no name, or an empty one, there is nothing to copy, so the button goes away.
            copyButton_->setVisible(value.has_value() && !value->empty());
        },
        true));
    bindMessage(expiryReason, expiryReasonLabel_, renewButton_);
    bindMessage(gracePeriodMessage, graceLabel_, graceButton_);
    bindMessage(subscriptionStatusMessage, subscriptionLabel_, subscriptionStatusButton_);
    // Goes through applyTheme so that the colour of the expiry line is decided in one place, for a
    // new state as well as a new theme. The constructor calls applyTheme itself after binding.
    bindings_.push_back(expiryTextColor.observe([this](themeColorName) { applyTheme(); }));
    bindings_.push_back(
        loadingProfile.observe([this](bool busy) { busy_->setVisible(busy); }, true));
    bindings_.push_back(shouldShowSwitchUserButton.observe(
        [this](bool shown) { switchUserButton_->setVisible(shown); }, true));
    bindings_.push_back(hideMemberAreaButton.observe(
        [this](bool hidden) { memberAreaButton_->setVisible(!hidden); }, true));
    bindings_.push_back(showUsernameCopiedLabel.observe(
        [this](bool shown) { copiedLabel_->setVisible(shown); }, true));
    // Four flags decide this section together, so the observer ignores the value it is given and
    // reads them all again. With the section shown, no table, no dedicated IP and port forwarding
    // already owned, the title and the dedicated IP button are visible, while the table and the
    // port forwarding button are hidden.
    auto addonSection = [this](bool) {
        const bool section = showAddonsSection.get();
        addonsTitle_->setVisible(section);
        scrollView_->setVisible(section && !hideAddonsTableView.get());
        dedicatedIpButton_->setVisible(section && !activeDedicatedAddons.get());
        portForwardingButton_->setVisible(section && !hideGetPortForwardingButton.get());
    };
    for (auto* flag : {&showAddonsSection, &hideAddonsTableView, &activeDedicatedAddons,
                       &hideGetPortForwardingButton})
        bindings_.push_back(flag->observe(addonSection));
    // Sets the starting state once all four observers are registered. The argument has no meaning,
    // as the closure does not read it.
    addonSection(true);
    bindings_.push_back(constraintScrollViewHeight.observe(
        [this](int height) { scrollView_->setFixedHeight(height); }, true));
    bindings_.push_back(activeAddonsContent.observe(
        [this](const std::vector<ActiveAddon>& addons) {
            // Fewer add-ons than before drop the surplus rows, and an empty list leaves none. For
            // rows that remain, setItem takes ownership of the new item and deletes the one it
            // replaces.
            addonsTable_->setRowCount(static_cast<int>(addons.size()));
            for (int row = 0; row < static_cast<int>(addons.size()); ++row) {
                const ActiveAddon& addon = addons[row];
                addonsTable_->setItem(row, 0, new QTableWidgetItem(qtext(addon.title)));
                addonsTable_->setItem(row, 1,
                                      new QTableWidgetItem(qtext(formatProfileDate(addon.expiry))));
            }
        },
        true));
}

// The style sheets hold fixed colour values and do not follow the theme by themselves, so this has
// to run again after each appearance change.
void ProfileViewController::applyTheme() {
    const QColor secondary = ThemeColors::color(themeColorName::Secondary);
    const QString labelStyle = QStringLiteral("color: %1;").arg(secondary.name());
    for (QLabel* label : {emailValue_, usernameValue_, typeValue_, statusValue_, billingValue_})
        label->setStyleSheet(labelStyle);
    // Kept out of the loop above because this colour is part of the state: showProfile sets it to
    // Secondary and a grace period turns it to Warning.
    expiryValue_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeColors::color(expiryTextColor.get()).name()));
    const QString warning =
        QStringLiteral("color: %1;").arg(ThemeColors::color(themeColorName::Warning).name());
    for (QLabel* label : {expiryReasonLabel_, graceLabel_, subscriptionLabel_})
        label->setStyleSheet(warning);
    copiedLabel_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeColors::color(themeColorName::Gray).name()));
    for (MoButton* button : {memberAreaButton_, switchUserButton_, logoutButton_,
                             dedicatedIpButton_, portForwardingButton_}) {
        button->setBackgroundColor(ThemeColors::color(themeColorName::CardTint));
        button->setTitleColor(ThemeColors::color(themeColorName::OnBackground));
    }
    for (MoButton* button : {renewButton_, graceButton_, subscriptionStatusButton_}) {
        button->setFillColor(ThemeColors::primaryButtonFill());
    }
    // Starts from the current palette so that only the two background roles change. Without
    // setAutoFillBackground a plain child widget would not paint its Window colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
    palette.setColor(QPalette::Base, ThemeColors::color(themeColorName::Card));
    setPalette(palette);
    setAutoFillBackground(true);
}

// The two notifications have different effects: the signed-in flag empties the page, while a new
// VPN account loads it again.
void ProfileViewController::registerObservers() {
    observers_.push_back(
        screenparts::observeOnMain(User::loggedInChangedNotification, this,
                                   &ProfileViewController::loggedInPreferenceChanged));
    observers_.push_back(screenparts::observeOnMain(vpnAccountDidChangeNotification, this,
                                                    &ProfileViewController::vpnAccountDidChanged));
}

// Each show fetches the profile anew, so the page does not keep old data when the user comes back
// to it.
void ProfileViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewWillAppear();
}

// Through bindMessage, each nullopt also hides the button that belongs to the message.
void ProfileViewController::clearMessages() {
    subscriptionStatusMessage = std::nullopt;
    expiryReason = std::nullopt;
    gracePeriodMessage = std::nullopt;
}

void ProfileViewController::viewWillAppear() {
    clearMessages();
    // The test group is read again on each show and each account change, since it may differ from
    // the last time.
    hideMemberAreaButton =
        PreservedPreferences().userTestGroup() == PreservedPreferences::UserTestGroup::GroupB;
    loadProfile();
}

// Does not look at the new value of the flag, so signing in and signing out both blank the fields.
// This keeps one user's details from being shown to the next; new values come with the next load.
void ProfileViewController::loggedInPreferenceChanged() {
    for (auto* field : {&email, &subscriptionType, &subscriptionStatus, &billingCycle, &expiry})
        field->set(std::string());
    username = std::nullopt;
    clearMessages();
    // Folds the add-on list away until a new profile sets its height.
    constraintScrollViewHeight = 0;
}

void ProfileViewController::vpnAccountDidChanged() {
    // The previous account's messages go at once; the new profile sets its own.
    clearMessages();
    hideMemberAreaButton =
        PreservedPreferences().userTestGroup() == PreservedPreferences::UserTestGroup::GroupB;
    loadProfile();
}

// Callers clear the old messages before this, because a failed reply does not touch them.
void ProfileViewController::loadProfile() {
    loadingProfile = true;
    // Both values come from the stored accounts and not from the reply, so the switch button is
    // right even if the fetch fails. One account hides it, two or more show it.
    vpnAccountCount = static_cast<int>(PreservedPreferences().vpnAccounts().size());
    shouldShowSwitchUserButton = vpnAccountCount.get() > 1;
    // The view may be gone before the reply arrives; the QPointer is null then and the result is
    // dropped.
    QPointer<ProfileViewController> self(this);
    model_->fetchProfile([self](platform::objectstore::Result<ProfileResponseModel> result) {
        if (self)
            self->showProfile(result);
    });
}

void ProfileViewController::showProfile(
    const platform::objectstore::Result<ProfileResponseModel>& result) {
    // Cleared ahead of the failure check, so the busy bar disappears on either outcome. After a
    // failure the fields keep whatever they showed before.
    loadingProfile = false;
    if (!result) {
        Alert().showCritical(localized("alert.title.error"),
                             localized("api.unknown.error.message"));
        return;
    }
    const ProfileResponseModel& profile = result.value();
    email.set(profile.email);
    // The name is taken from the stored user, not from the reply, so it matches the one memberArea
    // puts into links.
    username = User().vpnUsername().value_or("");
    subscriptionType.set(capitalizedWords(profile.clientType));
    subscriptionStatus.set(capitalizedWords(profile.status));
    billingCycle.set(capitalizedWords(profile.billingPlan));
    // The plain date and colour are set on every load and must come before updateExpiryState,
    // which may replace both. Otherwise the warning colour of an earlier grace period would remain
    // after it ended.
    expiry.set(formatProfileDate(profile.expiryDate));
    expiryTextColor = themeColorName::Secondary;
    activeAddonsContent = profile.activeAddons.value_or(std::vector<ActiveAddon>{});
    const int rows = static_cast<int>(activeAddonsContent.get().size());
    // The list grows with its rows up to a ceiling. If RowHight were 30 and the maximum 100, three
    // rows would give 90 and four would give 100 instead of 120.
    constraintScrollViewHeight = std::min(rows * RowHight, ScrollViewMaxHeight);
    hideAddonsTableView = rows == 0;
    const PreservedPreferences preferences;
    const bool b2c = preferences.isB2C();
    // The flags record what the account already has, and each one found hides the matching buy
    // button. With port forwarding as the only add-on, just the dedicated IP button is offered. A
    // missing list leaves both false, so both are offered, but only for a B2C account, as the
    // section is hidden otherwise.
    bool dedicated = false;
    bool portForwarding = false;
    if (b2c && profile.activeAddons) {
        for (const ActiveAddon& addon : *profile.activeAddons) {
            dedicated = dedicated || ProfileModel::isDedicatedIpAddon(addon);
            portForwarding = portForwarding || ProfileModel::isPortForwardingAddon(addon);
        }
    }
    activeDedicatedAddons = dedicated;
    hideGetPortForwardingButton = portForwarding;
    showAddonsSection = b2c;
    // These two run last because they build on the values set above.
    updateExpiryState(User());
    updateSubscriptionStatusMessage(profile);
}

// Expiry is tested first and returns, so an expired account does not show the grace period text
// even if it has a grace period. An account in neither state keeps the date and colour that
// showProfile set.
void ProfileViewController::updateExpiryState(const User& user) {
    if (user.status() == User::Status::Expired) {
        gracePeriodMessage = std::nullopt;
        // The reason stored with the user is preferred, and the general text stands in when it is
        // empty.
        expiryReason = user.expiryReason().empty() ? localized("profile.account.expired")
                                                   : user.expiryReason();
        return;
    }
    if (!user.gracePeriod())
        return;
    // Counted on each load that finds a grace period, not once per user.
    model_->trackGracePeriodShown();
    expiryReason = std::nullopt;
    expiryTextColor = themeColorName::Warning;
    // Replaces the date with the days left: with 5 remaining, the text is formatted with "5".
    expiry = Localization::localizedFormat("profile.grace.period.days.remaining.message",
                                           {std::to_string(user.graceDaysRemaining())});
    gracePeriodMessage = localized("profile.grace.period.message");
}

// All the conditions must hold: an active account, no grace period, a renewal invoice value of 1
// and an autoRecurring value of 0. With autoRecurring at 1 nothing is shown or tracked. Since
// expired accounts and grace periods are ruled out, this message does not join those that
// updateExpiryState sets for the same user state.
void ProfileViewController::updateSubscriptionStatusMessage(const ProfileResponseModel& profile) {
    const User user;
    if (user.status() != User::Status::Active || user.gracePeriod() ||
        profile.renewalInvoiceGenerated != 1 || profile.paymentGateway.autoRecurring != 0)
        return;
    model_->trackExpiryMessageShown();
    subscriptionStatusMessage = localized("profile.subscribe.status.cancelled");
}

void ProfileViewController::memberAreaClicked() {
    Workspace::shared()->openURL(memberArea(AppLink::home));
}

void ProfileViewController::renewNowClicked() {
    // Built once, so that the link reported to tracking is the very one that is opened.
    const std::string link = memberArea(AppLink::updatePaymentInfo);
    model_->trackRenewClicked(link);
    Workspace::shared()->openURL(link);
}

// Opens the same payment page as renewNowClicked but is tracked as an action of its own, without
// the link.
void ProfileViewController::gracePeriodClicked() {
    model_->trackGracePeriodClicked();
    Workspace::shared()->openURL(memberArea(AppLink::updatePaymentInfo));
}

// This view does not open the account list itself. If another account is chosen,
// vpnAccountDidChanged reloads the page when that notification arrives.
void ProfileViewController::switchUserClicked() {
    platform::NotificationCenter::defaultCenter().post(showVPNAccountsNotification);
}

// The page is not cleared here; loggedInPreferenceChanged does that when the change of the flag is
// announced.
void ProfileViewController::logoutClicked() {
    VelmoraService::logout(makeFacade(), User(), ErrorSender(), EventTracker());
}

void ProfileViewController::copyUsernameClicked() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qtext(username.get().value_or("")));
    // A timer that is set means the hint is already showing. A second click copies the name again
    // but does not prolong the hint, which still ends at the time set by the first click.
    if (usernameCopiedTimer_)
        return;
    showUsernameCopiedLabel = true;
    QPointer<ProfileViewController> self(this);
    usernameCopiedTimer_ = MainQueue::executor()->postAfter(usernameCopiedHintDuration, [self] {
        if (!self)
            return;
        // Must be emptied when the time is up, or the check above would return on each later click
        // and the hint would not show again.
        self->usernameCopiedTimer_.reset();
        self->showUsernameCopiedLabel = false;
    });
}

// The name passed here is used for tracking. The first link is the page shown in the dialog, the
// second the one opened if the user goes on to buy.
void ProfileViewController::buyDedicatedIPAddonsClicked() {
    showAddonSheet("Dedicated IP", AppLink::dedicatedIpAddonDetails, AppLink::addons);
}

void ProfileViewController::buyPortForwardingAddonsClicked() {
    showAddonSheet("Port Forwarding", AppLink::portForwardingAddonDetails,
                   AppLink::getPortForwardingAddon);
}

void ProfileViewController::showAddonSheet(const std::string& addon, AppLink details,
                                           AppLink purchase) {
    // Tracked ahead of the checks, so the click counts even when no dialog can be opened.
    model_->trackAddonDetailsClicked(addon);
    const auto address = appendLinkParameters(rawValue(details));
    const auto presenter = AddonDialogPresenting::shared();
    QWidget* window = this->window();
    // The dialog needs a host window. When window() returns this view itself, the view is not
    // placed inside one, and a hidden view should not bring up a dialog either.
    if (!address || !presenter || !window || window == this || !isVisible())
        return;
    QPointer<ProfileViewController> self(this);
    presenter->presentAddonDialog(QtSheetHost::idOf(window), *address,
                                  [self, addon, purchase](int response) {
                                      if (self)
                                          self->handleAddonSheetResponse(response, addon, purchase);
                                  });
}

// Only a response of 1 leads on to the purchase; any other value ends here with nothing tracked or
// opened. The link is built now and not when the dialog opened, so it uses the user as stored at
// this point.
void ProfileViewController::handleAddonSheetResponse(int response, const std::string& addon,
                                                     AppLink link) {
    if (response != 1)
        return;
    model_->trackAddonClicked(addon);
    Workspace::shared()->openURL(memberArea(link));
}
