/*
 * Builds the General page row by row in a two-column grid and ties each control to a model
 * property: observers carry the model's values into the controls, and user actions call the
 * model's setters. The observers are kept in one list, which the destructor empties before
 * anything else. Rows are appended at the grid's end, so the order of the building calls is the
 * order on the page. Showing and hiding the page is reported to the model, and label colours, with
 * the enabled state that follows from them, are applied in one place.
 */
#include "app/ui/settings/screens/GeneralViewController.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/GeneralModel.h"
#include "app/ui/settings/screens/LanguagesController.h"
#include "app/ui/settings/screens/SettingCaption.h"
#include "app/ui/settings/screens/SettingsSwitch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One picker for the whole process, empty until setLocationPicker() fills it. It is returned by
// reference so that the setter can replace it and each click reads the current one.
GeneralViewController::LocationPicker& locationPicker() {
    static GeneralViewController::LocationPicker picker;
    return picker;
}

QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

void setTextColor(QLabel* label, themeColorName color) {
    ThemeColors::setWidgetColor(*label, QPalette::WindowText, ThemeColors::color(color));
}

// Shows an optional text property in a pop-up (the entry with that value), taking no change back.
void showSelection(QComboBox* combo, const std::optional<std::string>& value) {
    const QSignalBlocker blocker(combo);
    // No value and a value that is not among the entries both give index -1, which leaves the
    // pop-up with nothing selected.
    combo->setCurrentIndex(value ? combo->findData(QString::fromStdString(*value)) : -1);
}

// The value of the pop-up's current entry.
std::string selectedValue(const QComboBox* combo) {
    // Reads the entry's data rather than its visible text, because addPopUp() may have put a
    // different, readable text in front of the stored value.
    return combo->currentData().toString().toStdString();
}

} // namespace

// The grid is filled first and joins the page's layout near the end. The rows may be built before
// that because their widgets get this page as parent when they are made.
GeneralViewController::GeneralViewController(std::shared_ptr<GeneralModel> model, QWidget* parent)
    : QWidget(parent),
      model_(model ? std::move(model)
                   : GeneralModel::make(GeneralModel::Collaborators::defaults(makeFacade()))) {
    setObjectName(QStringLiteral("generalViewController"));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(28, 16, 28, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(7);
    grid->setColumnStretch(0, 1);

    addSection(grid, "settings.general.section.startup");
    addSwitch(grid, "settings.general.start-on-launch", "startOnLaunchSwitch",
              model_->startOnLaunch, [this](bool on) { model_->setStartOnLaunch(on); });
    addSwitch(grid, "settings.general.auto-connect-after-launch", "autoConnectAfterLaunchSwitch",
              model_->autoConnectAfterLaunch,
              [this](bool on) { model_->setAutoConnectAfterLaunch(on); });
    buildAutoConnectRows(grid);

    addSection(grid, "settings.general.section.connection");
    addSwitch(grid, "settings.general.auto-connect-after-wake", "autoConnectAfterWakeSwitch",
              model_->autoConnectAfterWake,
              [this](bool on) { model_->setAutoConnectAfterWake(on); });
    addSwitch(grid, "settings.general.auto-reconnect", "autoReconnectSwitch",
              model_->autoReconnectOnConnectionDrop,
              [this](bool on) { model_->setAutoReconnectOnConnectionDrop(on); });
    addSwitch(grid, "settings.general.prevent-sleep", "preventSleepSwitch", model_->preventSleep,
              [this](bool on) { model_->setPreventSleep(on); });
    // Beside the switch while the packet filter it needs is missing: the page on installing it.
    auto* runtimePackage = new QPushButton(text("settings.general.runtime-support"), this);
    runtimePackage->setObjectName(QStringLiteral("runtimePackageButton"));
    runtimePackage->setAccessibleName(runtimePackage->text());
    connect(runtimePackage, &QPushButton::clicked, this, [this] { runtimeSupportClicked(); });
    observations_.push_back(model_->runtimeSupportInstalled.observe(
        [runtimePackage](bool installed) { runtimePackage->setVisible(!installed); }, true));
    // The window id is asked for at the moment of the change, not when the row is built, since the
    // page is not visible yet during construction and would give an empty id.
    auto* killSwitch = addSwitch(
        grid, "settings.general.kill-switch", "killSwitchSwitch", model_->enableIKS,
        [this](bool on) { model_->setEnableIKS(on, windowId()); }, runtimePackage);
    observations_.push_back(model_->killSwitchPending.observe(
        [killSwitch](bool pending) { killSwitch->setPending(pending); }, true));
    // Under the switch, shown only while it has something to say, as tall as its longest text
    // needs. While it is hidden the page keeps that room at its foot, so the window keeps its
    // size when the label comes and goes.
    helperLabel_ = PlainText::label(this);
    helperLabel_->setObjectName(QStringLiteral("helperStatusLabel"));
    helperLabel_->setTextFormat(Qt::PlainText);
    helperLabel_->setWordWrap(true);
    // Needs the grid's margins, set above, and the label's own font. The height is fixed once
    // here, so the room kept while the label is hidden can be worked out from it.
    helperLabel_->setFixedHeight(helperLabelHeight(grid));
    // Starts with no height; the status observer below gives it one. The page's layout takes
    // ownership when the item is added to it.
    helperLabelRoom_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    grid->addWidget(helperLabel_, grid->rowCount(), 0, 1, 2);
    addSwitch(grid, "settings.general.enable-ping", "enablePingSwitch", model_->enablePing,
              [this](bool on) { model_->setEnablePing(on); });
    addSwitch(grid, "settings.general.personalise-server", "personaliseServerSwitch",
              model_->personaliseServer, [this](bool on) { model_->setPersonaliseServer(on); });

    addSection(grid, "settings.general.section.application");
    addSwitch(grid, "settings.general.show-notifications", "showNotificationsSwitch",
              model_->showNotifications, [this](bool on) { model_->setShowNotifications(on); });
    addSwitch(grid, "settings.general.auto-update", "autoUpdateSwitch", model_->autoUpdate,
              [this](bool on) { model_->setAutoUpdate(on); });
    addSwitch(grid, "settings.general.hide-dock-icon", "hideDockIconSwitch", model_->hideDockIcon,
              [this](bool on) { model_->setHideDockIcon(on); });
    buildApplicationRows(grid);

    auto* clear = new QPushButton(text("settings.general.clear-preferences"), this);
    clear->setObjectName(QStringLiteral("clearPreferencesButton"));
    clear->setAccessibleName(clear->text());
    connect(clear, &QPushButton::clicked, this, [this] { model_->clearPreferences(windowId()); });
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 8, 28, 18);
    footer->addWidget(clear);
    footer->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(grid);
    layout->addItem(helperLabelRoom_);
    layout->addStretch(1);
    layout->addLayout(footer);
    // Registered after the layouts are put together because the callback invalidates the page's
    // own layout, which does not exist before that.
    observations_.push_back(model_->helperStatusLabel.observe(
        [this, grid](const std::optional<GeneralModel::HelperLabel>& label) {
            helperLabel_->setText(label ? QString::fromStdString(label->text) : QString());
            // A lasting one reads as a sentence; a result sits under the switch.
            helperLabel_->setAlignment(label && label->lasting ? Qt::AlignLeft | Qt::AlignVCenter
                                                               : Qt::AlignRight | Qt::AlignVCenter);
            if (label)
                setTextColor(helperLabel_, label->color);
            // The room goes before the label shows and comes back after it hides, so the page
            // never needs both at once.
            const auto room = [&](int height) {
                // Changing a spacer's size does not make its layout measure again, so the
                // invalidation at the end of this callback has to follow.
                helperLabelRoom_->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
            };
            if (label) {
                room(0);
                helperLabel_->show();
            } else {
                helperLabel_->hide();
                // The hidden label gives up its row and the spacing that goes with it, so both are
                // replaced: a label 34 high with the spacing of 7 leaves room for 41.
                room(helperLabel_->height() + grid->verticalSpacing());
            }
            // Both layouts keep their sizes until the page is laid out again, the grid's (where
            // the label lies) even when the page's own is invalidated: the page's size hint
            // counts the label or its room at once. The settings window reads it as the page
            // first shows, which is when a lasting label appears.
            grid->invalidate();
            this->layout()->invalidate();
        },
        true));

    // Colours set on a widget's palette do not follow the theme by themselves, so they are applied
    // again after each change of appearance.
    QtAppearanceProvider::onChange(this, [this] { applyLabelColors(); });
}

// The observers go first, so whatever the model changes in viewDidDisappear() no longer reaches
// this half-destroyed page; the model is shared and may live on. The call is made here because
// hideEvent() of this class is no longer reached once its destructor has finished. A page hidden
// earlier reports its disappearance a second time.
GeneralViewController::~GeneralViewController() {
    observations_.clear();
    model_->viewDidDisappear();
}

// The width is fixed, and only the height comes from the layout. helperLabelHeight() relies on
// this, as it asks for the width before the page has a layout.
QSize GeneralViewController::sizeHint() const {
    return {560, QWidget::sizeHint().height()};
}

int GeneralViewController::helperLabelHeight(const QGridLayout* grid) const {
    const QMargins margins = grid->contentsMargins();
    // The width left for text is 560 - 28 - 28 = 504 with the margins set in the constructor. The
    // height of 0 is no limit, as the measured rectangle grows downwards with the wrapped lines.
    const QRect room(0, 0, sizeHint().width() - margins.left() - margins.right(), 0);
    int height = 0;
    // Texts are measured in the current language and the tallest wins. A new helper text that can
    // be longer than these belongs in the list, or the label's fixed height may cut it off.
    for (const char* key :
         {"helpertool.installed", "helpertool.not.installed", "helpertool.not.answering",
          "helpertool.not.answering.state", "helpertool.refuses", "helpertool.refuses.state",
          "helpertool.refuses.state.on", "helpertool.not.member", "helpertool.not.member.state",
          "helpertool.not.member.state.on", "helpertool.another.user"})
        height = std::max(
            height,
            helperLabel_->fontMetrics().boundingRect(room, Qt::TextWordWrap, text(key)).height());
    return height;
}

// Pages that already exist are not told: their Choose button follows the next time
// applyLabelColors() runs, for instance when the page is shown again.
void GeneralViewController::setLocationPicker(LocationPicker picker) {
    locationPicker() = std::move(picker);
}

// A hidden page gives an empty id, so that nothing is opened over a window on which the page is
// not showing.
WindowId GeneralViewController::windowId() const {
    return isVisible() ? QtSheetHost::idOf(window()) : WindowId{};
}

QLabel* GeneralViewController::addSection(QGridLayout* grid, const char* titleKey) {
    auto* title = PlainText::label(text(titleKey), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    const int row = grid->rowCount();
    // The gap is an empty row of its own: with 7 rows in the grid, row 7 becomes the gap of 10 and
    // the title goes into row 8.
    if (row > 0)
        grid->setRowMinimumHeight(row, 10);
    grid->addWidget(title, row + (row > 0 ? 1 : 0), 0, 1, 2);
    return title;
}

SettingsSwitch* GeneralViewController::addSwitch(QGridLayout* grid, const char* labelKey,
                                                 const char* objectName,
                                                 platform::Observable<bool>& property,
                                                 std::function<void(bool)> set, QWidget* beside) {
    // Read once, before anything is added: placing the label already raises rowCount(), and a
    // second call would put the switch one row lower.
    const int row = grid->rowCount();
    auto* label = PlainText::label(text(labelKey), this);
    auto* control = new SettingsSwitch(this);
    control->setObjectName(QLatin1String(objectName));
    control->setAccessibleName(label->text());
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    if (beside) {
        // The two share one right-aligned cell, so the switch stays at the right edge in line with
        // the others, whether the widget beside it is shown or hidden.
        auto* cell = new QHBoxLayout;
        cell->setSpacing(10);
        cell->addWidget(beside);
        cell->addWidget(control);
        grid->addLayout(cell, row, 1, Qt::AlignRight);
    } else {
        grid->addWidget(control, row, 1, Qt::AlignRight);
    }
    // What the switch's work shows (a refusal, a missing tool) opens over this window.
    observations_.push_back(control->bind(property, [this, set = std::move(set)](bool on) {
        // Held in a local so that it lasts exactly as long as the call to `set`; the id is taken
        // anew for each change.
        const SheetHost::AskingWindow asking(windowId());
        set(on);
    }));
    return control;
}

QComboBox* GeneralViewController::addPopUp(
    QGridLayout* grid, QLabel* label, const char* objectName,
    const std::vector<std::string>& options,
    const std::function<std::string(const std::string&)>& shown) {
    auto* popUp = new QComboBox(this);
    popUp->setObjectName(QLatin1String(objectName));
    popUp->setAccessibleName(label->text());
    // Each entry carries the raw option as its data. showSelection() finds entries by it and
    // selectedValue() returns it, so the visible text can be translated without touching what the
    // model stores.
    for (const auto& option : options)
        popUp->addItem(QString::fromStdString(shown ? shown(option) : option),
                       QString::fromStdString(option));
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(popUp, row, 1, Qt::AlignRight);
    return popUp;
}

QPushButton* GeneralViewController::addValueRow(QGridLayout* grid, QLabel* label, QLabel* value,
                                                const char* buttonKey,
                                                const char* buttonObjectName) {
    auto* button = new QPushButton(text(buttonKey), this);
    button->setObjectName(QLatin1String(buttonObjectName));
    // Joins the caption and the button's text, since the button's text alone does not tell a
    // screen reader which setting it belongs to.
    button->setAccessibleName(label->text() + QLatin1Char(' ') + button->text());
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(value);
    row->addWidget(button);
    const int at = grid->rowCount();
    grid->addWidget(label, at, 0);
    grid->addLayout(row, at, 1, Qt::AlignRight);
    return button;
}

void GeneralViewController::buildAutoConnectRows(QGridLayout* grid) {
    targetLabel_ = PlainText::label(text("settings.general.auto-connect-target"), this);
    targetLabel_->setIndent(18);
    auto* target = targetPopUp_ =
        addPopUp(grid, targetLabel_, "autoConnectTargetComboBox",
                 GeneralModel::autoConnectOptions(), &GeneralModel::autoConnectOptionText);
    // The activated signal comes only from the user's choice, even of the entry already selected,
    // so showing a model value never comes back here as a change.
    connect(target, &QComboBox::activated, this, [this, target](int) {
        model_->setAutoConnectSelectedOption(selectedValue(target));
    });
    observations_.push_back(model_->autoConnectSelectedOption.observe(
        [target](const std::optional<std::string>& option) { showSelection(target, option); },
        true));

    locationLabel_ = PlainText::label(text("settings.general.auto-connect-location"), this);
    locationLabel_->setIndent(18);
    locationName_ = PlainText::label(this);
    locationName_->setObjectName(QStringLiteral("autoConnectLocationLabel"));
    auto* choose = chooseButton_ =
        addValueRow(grid, locationLabel_, locationName_, "settings.general.choose-location",
                    "chooseLocationButton");
    observations_.push_back(model_->autoConnectLocation.observe(
        [this](const std::shared_ptr<ZephBPC::Server>& server) {
            // A null server means that no location is chosen, and a localized text takes the place
            // of the name.
            locationName_->setText(server ? QString::fromStdString(server->name)
                                          : text("settings.general.location.none"));
        },
        true));
    connect(choose, &QPushButton::clicked, this, [this] {
        if (!locationPicker())
            return;
        // The picker may answer long after the click, when the page and its model are gone. The
        // weak pointer keeps the pending choice from holding the model alive, and a late answer is
        // then dropped.
        std::weak_ptr<GeneralModel> weak = model_;
        locationPicker()(window(), [weak](std::shared_ptr<ZephBPC::Server> server) {
            if (auto model = weak.lock())
                model->setAutoConnectLocation(std::move(server));
        });
    });
    // The colour passed in is ignored because applyLabelColors() reads both colours again. It may
    // also use the helper label, which is created later in the constructor, so it must not run
    // before then; showEvent() applies the first colours.
    observations_.push_back(model_->colorAutoConnectOptionLabel.observe(
        [this](themeColorName) { applyLabelColors(); }));
    observations_.push_back(model_->colorAutoConnectLocationLabel.observe(
        [this](themeColorName) { applyLabelColors(); }));
}

void GeneralViewController::buildApplicationRows(QGridLayout* grid) {
    auto* appearance = addPopUp(grid, PlainText::label(text("settings.general.appearance"), this),
                                "appearanceComboBox", GeneralModel::appearanceOptions());
    connect(appearance, &QComboBox::activated, this, [this, appearance](int) {
        // The model takes the choice before the provider refreshes, so that a refresh which reads
        // the setting finds the new one.
        model_->setAppearanceSelectedOption(selectedValue(appearance));
        if (auto provider = QtAppearanceProvider::installedProvider())
            provider->refresh();
    });
    observations_.push_back(model_->appearanceSelectedOption.observe(
        [appearance](const std::string& option) { showSelection(appearance, option); }, true));

    languageName_ = PlainText::label(this);
    languageName_->setObjectName(QStringLiteral("languageNameLabel"));
    auto* change =
        addValueRow(grid, PlainText::label(text("settings.general.language"), this), languageName_,
                    "settings.general.change-language", "changeLanguageButton");
    connect(change, &QPushButton::clicked, this, [this] { changeLanguageClicked(); });
    observations_.push_back(model_->selectedLanguageName.observe(
        [this](const std::optional<std::string>& name) {
            languageName_->setText(name ? QString::fromStdString(*name) : QString());
        },
        true));
}

void GeneralViewController::applyLabelColors() {
    // Each control is live exactly while its caption is not dimmed (Choose… once a picker is
    // installed, too).
    targetPopUp_->setEnabled(
        showSettingCaption(*targetLabel_, model_->colorAutoConnectOptionLabel.get()));
    // The caption call stands left of && on purpose: it also colours the caption, and with the
    // picker tested first a missing picker would skip it and leave the old colour.
    chooseButton_->setEnabled(
        showSettingCaption(*locationLabel_, model_->colorAutoConnectLocationLabel.get()) &&
        locationPicker());
    // The helper's line keeps its theme colour across a change of appearance.
    if (const auto& label = model_->helperStatusLabel.get())
        setTextColor(helperLabel_, label->color);
}

void GeneralViewController::runtimeSupportClicked() {
    const SheetHost::AskingWindow asking(windowId()); // a page that does not open says so here
    model_->runtimeSupportClicked();
}

void GeneralViewController::changeLanguageClicked() {
    // Kept for the answer as well: the page may be hidden when the sheet ends, and windowId()
    // would then be empty.
    const WindowId id = windowId();
    if (!id)
        return;
    model_->languageSheetWillOpen();
    auto* sheet = new LanguagesController(window());
    // Without a host the sheet still opens as a window-modal dialog, and it then finishes itself
    // instead of going through the host.
    if (auto host = QtSheetHost::shared())
        host->attachSheet(window(), sheet, SheetHost::SheetKind::Window);
    std::weak_ptr<GeneralModel> weak = model_;
    // With this page as context, the connection ends when the page is destroyed, and an answer
    // after that goes nowhere.
    connect(sheet, &QDialog::finished, this, [weak, id](int response) {
        if (auto model = weak.lock())
            model->languageSheetEnded(response, id);
    });
    sheet->open();
}

void GeneralViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model goes first, so that the colours read next include what it updates on appearing.
    // This also picks up a location picker installed since the page was last shown.
    model_->viewWillAppear();
    applyLabelColors();
}

void GeneralViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->viewDidDisappear();
}
