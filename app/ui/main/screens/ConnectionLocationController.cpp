#include "app/ui/main/screens/ConnectionLocationController.h"

#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int flagSide = 34;
} // namespace

ConnectionLocationController::ConnectionLocationController(
    std::shared_ptr<ZephDashboardControl> zeph, std::shared_ptr<ZephBPC> bpc, QWidget* parent)
    : QFrame(parent), model_(std::make_unique<ConnectionLocationModel>(
                          std::move(zeph), std::move(bpc), EventTracker())),
      flag_(PlainText::label(this)), name_(PlainText::label(this)),
      recommended_(PlainText::label(this)), ip_(PlainText::label(this)),
      time_(PlainText::label(this)), favorite_(new MoButton(this)) {
    setObjectName(QStringLiteral("connectionLocationCard"));
    setFixedHeight(76);
    flag_->setFixedSize(flagSide, flagSide);
    name_->setObjectName(QStringLiteral("locationNameLabel"));
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    name_->setFont(bold);
    recommended_->setObjectName(QStringLiteral("recommendedLabel"));
    recommended_->setText(QString::fromStdString(
        Localization::localizedString("left.panel.recommended.server.section.title")));
    ip_->setObjectName(QStringLiteral("ipLabel"));
    time_->setObjectName(QStringLiteral("connectedTimeLabel"));
    favorite_->setObjectName(QStringLiteral("favoriteButton"));
    favorite_->setFixedSize(30, 30);
    favorite_->setPointingHandCursor(true);
    favorite_->setIconSize(QSize(20, 20));

    auto* details = new QHBoxLayout;
    details->setSpacing(14);
    details->addWidget(recommended_);
    details->addWidget(ip_);
    details->addWidget(time_);
    details->addStretch(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addLayout(details);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(flag_);
    layout->addLayout(texts, 1);
    layout->addWidget(favorite_);

    connect(favorite_, &QPushButton::clicked, this, [this] { model_->favoriteButtonClicked(); });
    observations_.push_back(model_->location.observe([this](const auto&) { applyLocation(); }));
    observations_.push_back(model_->loadingLocation.observe([this](bool) { applyLocation(); }));
    observations_.push_back(model_->ip.observe(
        [this](const auto& text) { ip_->setText(QString::fromStdString(text.value_or(""))); }));
    observations_.push_back(model_->connectedTime.observe(
        [this](const auto& text) { time_->setText(QString::fromStdString(text.value_or(""))); }));
    observations_.push_back(model_->buttonFavoriteHidden.observe(
        [this](bool hidden) { favorite_->setVisible(!hidden); }));
    observations_.push_back(model_->buttonFavoriteImage.observe([this](const std::string& name) {
        const bool filled = name == "LocationsFavoriteFilled";
        favorite_->setIcon(
            Images::icon(filled ? "LocationsFavoriteFilled" : "LocationsFavoriteUnfilled"));
        // Said, not only drawn: the star is the card's one control.
        favorite_->setToolTip(filled ? tr("Remove from favourites") : tr("Add to favourites"));
        favorite_->setAccessibleName(favorite_->toolTip());
    }));
    observations_.push_back(model_->look.observe([this](auto) { applyLook(); }));
    QtAppearanceProvider::onChange(this, [this] {
        applyLook();
        update();
    });
    model_->viewDidLoad();
    applyLocation();
    applyLook();
}

void ConnectionLocationController::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    model_->viewWillAppear();
}

void ConnectionLocationController::applyLocation() {
    const auto& server = model_->location.get();
    if (model_->loadingLocation.get()) {
        name_->setText(QStringLiteral("…"));
        flag_->clear();
        return;
    }
    const auto name = ConnectionLocationModel::serverDisplayName(server);
    name_->setText(QString::fromStdString(name.value_or("")));
    if (server && !server->code.empty())
        flag_->setPixmap(
            Images::pixmap(QString::fromStdString(server->code).toLower().toStdString(),
                           QSize(flagSide, flagSide), devicePixelRatioF()));
    else
        flag_->clear();
}

void ConnectionLocationController::applyLook() {
    const bool connected = model_->look.get() == ConnectionLocationModel::Look::connected;
    const bool connecting = model_->look.get() == ConnectionLocationModel::Look::connecting;
    recommended_->setVisible(!connected && !connecting);
    ip_->setVisible(connected);
    time_->setVisible(connected);
    ThemeColors::setWidgetColor(*recommended_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    ThemeColors::setWidgetColor(*ip_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    ThemeColors::setWidgetColor(*time_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Favorites));
}

void ConnectionLocationController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, ThemeColors::color(themeColorName::Card));
}
