/*
 * Shows a single themed button whose click goes to the model's cancelConnectionClicked. The
 * model's enabled value comes back through an observer and switches the button on or off, so the
 * click handler does not touch the button's state itself.
 */
#include "app/ui/main/screens/DashboardCancelController.h"

#include "app/core/Localization.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>

DashboardCancelController::DashboardCancelController(std::shared_ptr<ZephControl> zeph,
                                                     QWidget* parent)
    : QWidget(parent), model_(std::move(zeph)), button_(new MoButton(this)) {
    setObjectName(QStringLiteral("dashboardCancelController"));
    setFixedSize(260, 58);
    button_->setObjectName(QStringLiteral("cancelConnectionButton"));
    button_->setTitle(QString::fromStdString(Localization::localizedString("Cancel")));
    // Read back from the button, so the title has to be set first.
    button_->setAccessibleName(button_->text());
    button_->setFixedSize(160, 38);
    // Half the height of 38, which makes the ends full half circles.
    button_->setCornerRadius(19);
    button_->setPointingHandCursor(true);
    // Run once now and again on each appearance change, because the button keeps the colours it
    // was given.
    auto applyTheme = [this] {
        button_->setBackgroundColor(ThemeColors::color(themeColorName::Card));
        button_->setTitleColor(ThemeColors::color(themeColorName::Error));
    };
    applyTheme();
    QtAppearanceProvider::onChange(this, applyTheme);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_, 0, Qt::AlignCenter);
    connect(button_, &QPushButton::clicked, this, [this] { model_.cancelConnectionClicked(); });
    enabledObservation_ =
        model_.enabled.observe([this](bool enabled) { button_->setEnabled(enabled); }, true);
}

DashboardCancelController::~DashboardCancelController() = default;
