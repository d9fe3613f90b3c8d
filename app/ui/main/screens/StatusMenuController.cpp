/*
 * Shows the model's connection state as a picture, a text and a button title, and passes a click
 * on the button to the model. The state travels as an integer to transformers looked up by name,
 * and their results fill the widgets. Changes of status and of appearance both end in showState().
 * Without a model the widgets keep what they last showed and a click does nothing.
 */
#include "app/ui/main/screens/StatusMenuController.h"

#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/StatusMenuModel.h"

#include <QLabel>
#include <QVBoxLayout>

#include <any>
#include <string>

namespace {

// The pointer form of any_cast returns null instead of throwing, so an empty result or one of
// another type becomes an empty text.
QString transformedText(const char* name, std::int64_t state) {
    const std::any text = ValueTransformerRegistry::shared().transformedValue(name, state);
    const auto* value = std::any_cast<std::string>(&text);
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

StatusMenuController::StatusMenuController(std::shared_ptr<StatusMenuModel> model,
                                           QWidget* parent)
    : QWidget(parent), image_(PlainText::label(this)), state_(PlainText::label(this)),
      toggle_(new MoButton(this)) {
    setObjectName(QStringLiteral("statusMenuPopover"));
    setFixedSize(240, 200);
    image_->setObjectName(QStringLiteral("stateImageLabel"));
    image_->setAlignment(Qt::AlignCenter);
    state_->setObjectName(QStringLiteral("stateLabel"));
    state_->setAlignment(Qt::AlignCenter);
    toggle_->setObjectName(QStringLiteral("toggleConnectionButton"));
    toggle_->setMinimumSize(150, 32);
    toggle_->setCornerRadius(8);
    toggle_->setPointingHandCursor(true);
    connect(toggle_, &QPushButton::clicked, this, [this] { toggleConnection(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(image_);
    layout->addWidget(state_);
    layout->addStretch(1);
    layout->addWidget(toggle_, 0, Qt::AlignHCenter);

    // The button gets its fill colour only here, so the constructor also runs this once itself.
    auto applyTheme = [this] {
        toggle_->setFillColor(ThemeColors::color(themeColorName::Secondary));
        if (model_)
            showState(static_cast<std::int64_t>(model_->vpnStatus.get()));
    };
    QtAppearanceProvider::onChange(this, applyTheme);
    setModel(std::move(model));
    applyTheme();
}

void StatusMenuController::setModel(std::shared_ptr<StatusMenuModel> model) {
    model_ = std::move(model);
    bind();
}

void StatusMenuController::bind() {
    // Dropped before the null check, so that the former model's changes stop reaching the widgets
    // even when the new model is null.
    observation_.reset();
    if (!model_)
        return;
    observation_ = model_->vpnStatus.observe(
        [this](ZephConnectionState state) { showState(static_cast<std::int64_t>(state)); }, true);
}

void StatusMenuController::showState(std::int64_t state) {
    // The pixel ratio is read on each call, so a state shown after a move to another screen uses
    // that screen's ratio.
    image_->setPixmap(Images::transformedPixmap(
        ValueTransformerRegistry::shared().transformedValue(
            MainWindowValueTransformers::vpnStateImageName, state),
        QSize(72, 72), devicePixelRatioF()));
    state_->setText(transformedText(MainWindowValueTransformers::vpnStateTextName, state));
    toggle_->setTitle(transformedText(MainWindowValueTransformers::vpnStateButtonTitleName, state));
    // Set along with the title, which differs by state, so that the spoken name does not fall
    // behind it.
    toggle_->setAccessibleName(toggle_->text());
}

void StatusMenuController::toggleConnection() {
    if (model_)
        model_->toggle();
}
