/*
 * Builds the protocol page's controls and ties them to ProtocolsModel. User input goes to the
 * model's setters, and observers of the model's properties set the controls, with their
 * observations kept in observations_ as long as the screen lives. The colour the model gives the
 * protocol caption also decides whether the pop-up can be used, so applyLabelColor handles both
 * together.
 */
#include "app/ui/settings/screens/ProtocolsViewController.h"

#include "app/core/Localization.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/settings/ProtocolsModel.h"
#include "app/ui/settings/screens/SettingCaption.h"
#include "app/ui/settings/screens/SettingsSwitch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}
} // namespace

ProtocolsViewController::ProtocolsViewController(std::shared_ptr<ProtocolsModel> model,
                                                 QWidget* parent)
    : QWidget(parent),
      model_(model ? std::move(model)
                   : ProtocolsModel::make(PreservedPreferences(), AppPreferences())),
      protocolLabel_(PlainText::label(text("settings.protocol.protocol"), this)) {
    setObjectName(QStringLiteral("protocolsViewController"));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(28, 20, 28, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);

    auto* automaticLabel = PlainText::label(text("settings.protocol.automatic"), this);
    auto* automatic = new SettingsSwitch(this);
    automatic->setObjectName(QStringLiteral("automaticProtocolSwitch"));
    automatic->setAccessibleName(automaticLabel->text());
    auto* detail = PlainText::label(text("settings.protocol.automatic.detail"), this);
    detail->setWordWrap(true);
    // The label's palette holds a finished colour, so it is set now and again whenever the
    // appearance changes.
    auto grayDetail = [detail] {
        ThemeColors::setWidgetColor(*detail, QPalette::WindowText,
                                    ThemeColors::color(themeColorName::Gray));
    };
    grayDetail();
    QtAppearanceProvider::onChange(detail, grayDetail);
    grid->addWidget(automaticLabel, 0, 0);
    grid->addWidget(automatic, 0, 1, Qt::AlignRight);
    grid->addWidget(detail, 1, 0, 1, 2);
    // The window's id goes along so that the question about turning this off has a window to
    // appear on; a hidden screen passes a default WindowId.
    observations_.push_back(automatic->bind(model_->automaticProtocol, [this](bool on) {
        model_->setAutomaticProtocol(on, isVisible() ? QtSheetHost::idOf(window()) : WindowId{});
    }));

    // protocolPopUp_ must be set before the caption's colour is observed below, because
    // applyLabelColor dereferences it.
    auto* protocol = protocolPopUp_ = new QComboBox(this);
    protocol->setObjectName(QStringLiteral("protocolComboBox"));
    protocol->setAccessibleName(protocolLabel_->text());
    protocol->setMinimumWidth(120);
    for (const auto& title : ProtocolsModel::protocolsList())
        protocol->addItem(QString::fromStdString(title));
    protocolLabel_->setBuddy(protocol);
    // Row 2 holds no widget and only adds a gap above the protocol.
    grid->setRowMinimumHeight(2, 6);
    grid->addWidget(protocolLabel_, 3, 0);
    grid->addWidget(protocol, 3, 1, Qt::AlignRight);
    // activated is emitted for the user's choices only, so the observer's setCurrentIndex below
    // does not write the value back to the model.
    connect(protocol, &QComboBox::activated, this, [this, protocol](int) {
        model_->setSelectedProtocols(protocol->currentText().toStdString());
    });
    observations_.push_back(model_->selectedProtocols.observe(
        [protocol](const std::optional<std::string>& title) {
            // Keeps the box from announcing the passing index changes while items are removed and
            // added.
            const QSignalBlocker blocker(protocol);
            const QString shown = QString::fromStdString(title.value_or(""));
            // A stored protocol that can't be chosen here is shown, not offered.
            for (int i = protocol->count() - 1; i >= 0; --i)
                if (!protocol->itemData(i).isNull())
                    protocol->removeItem(i);
            // The extra item carries true as its data and the listed ones carry none, which is how
            // the loop above finds it. That loop runs backwards so that a removal does not shift
            // items still to be checked. If the list is A and B and C is stored, C is appended and
            // shown; once B is stored, C is removed and B selected.
            if (protocol->findText(shown) < 0 && !shown.isEmpty())
                protocol->addItem(shown, true);
            // A title that is not found gives -1, which leaves the box with no selection.
            protocol->setCurrentIndex(protocol->findText(shown));
        },
        true));
    // The colour passed in is ignored and read from the model instead, so the appearance observer
    // below can call the same method.
    observations_.push_back(model_->colorsProtocolsOptionLabel.observe(
        [this](themeColorName) { applyLabelColor(); }, true));

    auto* fallbackLabel = PlainText::label(text("settings.protocol.fallback"), this);
    auto* fallback = new SettingsSwitch(this);
    fallback->setObjectName(QStringLiteral("fallbackSwitch"));
    fallback->setAccessibleName(fallbackLabel->text());
    grid->addWidget(fallbackLabel, 4, 0);
    grid->addWidget(fallback, 4, 1, Qt::AlignRight);
    observations_.push_back(fallback->bind(model_->connectToFallback,
                                           [this](bool on) { model_->setConnectToFallback(on); }));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addStretch(1);
    QtAppearanceProvider::onChange(this, [this] { applyLabelColor(); });
}

ProtocolsViewController::~ProtocolsViewController() = default;

// The settings window is sized from this hint: the width is fixed, whatever the length of the
// translated texts, and the height comes from the layout.
QSize ProtocolsViewController::sizeHint() const {
    return {560, QWidget::sizeHint().height()};
}

// For SecondaryDisabled, showSettingCaption disables the caption and returns false, which disables
// the box too; any other colour enables both.
void ProtocolsViewController::applyLabelColor() {
    // The pop-up is live exactly while its caption is not dimmed.
    protocolPopUp_->setEnabled(
        showSettingCaption(*protocolLabel_, model_->colorsProtocolsOptionLabel.get()));
}

void ProtocolsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each show, so also when the user comes back to this tab, since the stack hides the
    // page that is not selected.
    model_->viewWillAppear();
}
