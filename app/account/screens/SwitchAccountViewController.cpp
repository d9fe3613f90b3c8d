/*
 * Builds the account switching sheet and keeps its table, buttons, progress bar and error label in
 * step with the model. The first show disables Switch, fills the table and, unless the presenter
 * opted out, asks the server for the account status. A change in the model's accounts rebuilds the
 * rows through reloadTable, while a selection made in the table goes through
 * tableViewSelectionDidChange, which stores the choice in the model and decides whether Switch is
 * enabled. Switch and Cancel tell the delegate and end the sheet. arranged_ holds the accounts as
 * last shown, with their selected flags.
 */
#include "app/account/screens/SwitchAccountViewController.h"

#include "app/account/screens/AccountRowView.h"
#include "app/account/screens/AccountSheet.h"
#include "app/account/screens/ScreenParts.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/screens/ChoiceList.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

using screenparts::text;

SwitchAccountViewController::SwitchAccountViewController(QWidget* parent)
    : QWidget(parent),
      model_(std::make_shared<SwitchAccountModel>(accountServer(), PreservedPreferences(), User())),
      tableView_(new QListWidget(this)), errorLabel_(PlainText::label(this)),
      progress_(screenparts::makeBusyBar(this, "fetchingProgressBar")),
      switchButton_(new MoButton(this)), cancelButton_(new MoButton(this)) {
    setObjectName(QStringLiteral("switchAccountView"));
    auto* title = screenparts::makeTitle(this, text("switch.account.title"), 1.3);
    auto* message = PlainText::label(text("switch.account.message"), this);
    message->setWordWrap(true);

    tableView_->setObjectName(QStringLiteral("accountsListWidget"));
    tableView_->setAccessibleName(text("switch.account.title"));
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setMinimumHeight(150);
    ChoiceList::install(*tableView_);
    // The selection, not the current row: focus alone makes a row current without choosing it.
    connect(tableView_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = tableView_->selectedItems();
        // An empty selection is passed as -1, which tableViewSelectionDidChange ignores.
        tableViewSelectionDidChange(selected.isEmpty() ? -1 : tableView_->row(selected.first()));
    });

    switchButton_->setObjectName(QStringLiteral("switchButton"));
    switchButton_->setTitle(text("switch.account.button"));
    switchButton_->setAccessibleName(switchButton_->text());
    switchButton_->setCornerRadius(6);
    switchButton_->setMinimumSize(110, 32);
    switchButton_->setDefault(true);
    connect(switchButton_, &QPushButton::clicked, this, [this] { switchAccount(); });
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setTitle(text("Cancel"));
    cancelButton_->setAccessibleName(cancelButton_->text());
    cancelButton_->setCornerRadius(6);
    cancelButton_->setMinimumSize(110, 32);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(switchButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(progress_);
    layout->addWidget(tableView_, 1);
    layout->addWidget(errorLabel_);
    layout->addLayout(buttons);
    setMinimumSize(360, 320);
    setTabOrder(tableView_, cancelButton_);
    setTabOrder(cancelButton_, switchButton_);

    // The handles live in observations_, declared after the observables and model_, so they are
    // destroyed before the things they observe.
    observations_.push_back(switchButtonDisable.observe(
        [this](bool disabled) { switchButton_->setEnabled(!disabled); }, true));
    observations_.push_back(screenparts::bindErrorLabel(errorLabel_, errorMessage));
    observations_.push_back(model_->observeUserAccounts([this] { reloadTable(); }));
    // Runs once here, which also fills the table, and again on an appearance change, when the rows
    // are rebuilt along with the new button colors.
    auto applyTheme = [this] {
        switchButton_->setFillColor(ThemeColors::primaryButtonFill());
        cancelButton_->setFillColor(ThemeColors::color(themeColorName::CardTint));
        reloadTable();
    };
    applyTheme();
    QtAppearanceProvider::onChange(this, applyTheme);
}

SwitchAccountViewController::~SwitchAccountViewController() = default;

void SwitchAccountViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // std::exchange returns the old flag, so only the first show gets through; appeared_ is not
    // reset, and hiding and showing the sheet again starts no second fetch.
    if (!std::exchange(appeared_, true))
        viewWillAppear();
}

void SwitchAccountViewController::viewWillAppear() {
    switchButtonDisable = true;
    reloadTable();
    // The presenter has to set this before the first show; the table is already filled from the
    // model by then.
    if (fetchAccountNotification)
        return;
    // While the status is fetched, the list stored at sign-in shows.
    progress_->show();
    // The answer may come after the sheet is gone; the QPointer is then null and the callback
    // touches nothing.
    QPointer<SwitchAccountViewController> self(this);
    model_->fetchAccountStatus(
        model_->userPreference().uuid().value_or(""), [self](std::optional<platform::Error> error) {
            if (!self)
                return;
            // Success writes nullopt, which clears the message of an earlier failure.
            self->errorMessage = error ? std::optional(error->message) : std::nullopt;
            self->fetchingAccountStatus = error.has_value();
            self->progress_->hide();
        });
}

// Rebuilds the rows from the model and carries the selection over by user name, since positions
// may change. The old name must be read before arranged_ is replaced. With no earlier selection
// selectedName is empty and equals no name, so no row is marked.
void SwitchAccountViewController::reloadTable() {
    std::optional<std::string> selectedName;
    for (const VPNAccount& account : arranged_)
        if (account.isSelected)
            selectedName = account.username;
    arranged_ = model_->userAccounts();
    // Clearing the list and setting the current row would otherwise emit itemSelectionChanged and
    // run tableViewSelectionDidChange, changing the model's choice and the button during a mere
    // redraw.
    const QSignalBlocker blocker(tableView_);
    tableView_->clear();
    for (std::size_t row = 0; row < arranged_.size(); ++row) {
        VPNAccount& account = arranged_[row];
        account.isSelected = selectedName == account.username;
        auto* item = new QListWidgetItem(tableView_);
        auto* view = new AccountRowView;
        view->setAccessibleName(QString::fromStdString(account.username));
        fetchingAccountStatus = true;
        view->configure(account);
        // A widget set on an item does not give the item its size, so the row height is fixed
        // here.
        item->setSizeHint(QSize(0, 48));
        // The list takes ownership of the view; the next clear() deletes it with its item.
        tableView_->setItemWidget(item, view);
        if (account.isSelected)
            tableView_->setCurrentRow(static_cast<int>(row));
    }
}

void SwitchAccountViewController::tableViewSelectionDidChange(int row) {
    const auto accounts = model_->userAccounts();
    // Covers -1 and a row past the end of the model's current list; the earlier choice and button
    // state then stay as they are.
    if (row < 0 || row >= static_cast<int>(accounts.size()))
        return;
    model_->selectedAccount = accounts[row];
    const auto current = model_->userPreference().vpnUsername();
    // With "anna" in use, choosing "anna" disables Switch and choosing "ben" enables it; with no
    // name in use, any valid row enables it.
    switchButtonDisable = current && *current == model_->selectedAccount.username;
    fetchingAccountStatus = true;
    // Updates the existing rows in place instead of calling reloadTable, which would destroy the
    // row views while the list is still reporting the selection.
    for (std::size_t index = 0; index < arranged_.size(); ++index) {
        arranged_[index].isSelected = static_cast<int>(index) == row;
        if (auto* view = qobject_cast<AccountRowView*>(
                tableView_->itemWidget(tableView_->item(static_cast<int>(index)))))
            view->configure(arranged_[index]);
    }
}

void SwitchAccountViewController::switchAccount() {
    // The delegate is told before the sheet ends; the sheet's result is 1 here and 0 in cancel.
    if (delegate)
        delegate->accountSelected(model_->selectedAccount);
    endSheetOf(this, 1);
}

void SwitchAccountViewController::cancel() {
    if (delegate)
        delegate->accountSelectionCancelled();
    endSheetOf(this, 0);
}
