/*
 * Shows the newest recent location as a clickable card, or a hint when there is none. Showing the
 * card makes the model reload; the observer on its recent value, the appearance callback and the
 * constructor all end in showRecent, which rebuilds texts, colours and flag from the current state
 * and then fits the height. Clicks and hover are handled on the widget itself, as the card is no
 * button: a click goes to the model, hover only changes the fill colour.
 */
#include "app/ui/main/screens/DashboardRecentController.h"

#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/MainWindowValueTransformers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int cardWidth = 300;
// The least height; fitHeight may go beyond it.
constexpr int cardHeight = 58;
} // namespace

DashboardRecentController::DashboardRecentController(std::shared_ptr<ZephControl> zeph,
                                                     QWidget* parent)
    : QWidget(parent), model_(PreservedPreferences(), std::move(zeph)),
      caption_(PlainText::label(this)), flag_(PlainText::label(this)),
      name_(new ElidedLabel(this)) {
    setObjectName(QStringLiteral("dashboardRecentController"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(cardWidth, cardHeight);
    caption_->setObjectName(QStringLiteral("recentCaptionLabel"));
    caption_->setText(
        QString::fromStdString(Localization::localizedString("left.panel.recent.section.title"))
            .toUpper());
    QFont small = caption_->font();
    small.setBold(true);
    // Relative to the label's own size: 10 pt becomes 8 pt.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    caption_->setFont(small);
    flag_->setObjectName(QStringLiteral("recentFlagLabel"));
    flag_->setFixedSize(28, 21);
    name_->setObjectName(QStringLiteral("recentNameLabel"));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(flag_);
    row->addWidget(name_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 7, 16, 8);
    layout->setSpacing(3);
    layout->addWidget(caption_);
    layout->addLayout(row);

    recentObservation_ = model_.recent.observe([this](const auto&) { showRecent(); });
    // A full rebuild, since the label colours were set for the former appearance.
    QtAppearanceProvider::onChange(this, [this] { showRecent(); });
    showRecent();
}

DashboardRecentController::~DashboardRecentController() = default;

void DashboardRecentController::recentClicked() {
    model_.recentClicked();
}

// The recents may have changed while the card was hidden. A new value reaches the labels through
// the observer.
void DashboardRecentController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.reloadRecent();
}

void DashboardRecentController::showRecent() {
    ThemeColors::setWidgetColor(*caption_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    ThemeColors::setWidgetColor(*name_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::OnBackground));
    const auto& server = model_.recent.get();
    // The empty-state hint may take two lines in some languages: the card grows for it.
    name_->setWordWrap(!server);
    if (!server) {
        flag_->hide();
        name_->setText(QString::fromStdString(Localization::localizedString("empty.recents")));
        // Here the hint alone is read out; with a location, the caption is put in front of the
        // name.
        setAccessibleName(name_->text());
        fitHeight();
        update();
        return;
    }
    const std::any name = ValueTransformerRegistry::shared().transformedValue(
        MainWindowValueTransformers::serverNameName, server);
    // The pointer form of any_cast gives null instead of throwing when the transformer returned
    // nothing or another type; the server's plain name is then used.
    const auto* text = std::any_cast<std::string>(&name);
    name_->setText(QString::fromStdString(text ? *text : server->name));
    setAccessibleName(caption_->text() + QLatin1Char(' ') + name_->text());
    const std::any flag = ValueTransformerRegistry::shared().transformedValue(
        MainWindowValueTransformers::flagIdImageName, server->code);
    flag_->setPixmap(Images::transformedPixmap(flag, flag_->size(), devicePixelRatioF()));
    // isHidden is true just after an explicit hide, as in the empty state, so the layout is redone
    // at once for the returning flag and not on ordinary updates.
    if (flag_->isHidden()) {
        flag_->show();
        layout()->activate();
    }
    fitHeight();
    update();
}

// Measures the layout at the fixed card width and never goes below cardHeight: a needed height of
// 74 gives 74, while 50 gives 58. A layout without height-for-width reports -1 and so also ends at
// 58.
void DashboardRecentController::fitHeight() {
    // Drops cached sizes, so the text just set is what gets measured.
    layout()->invalidate();
    setFixedHeight(std::max(cardHeight, layout()->totalHeightForWidth(cardWidth)));
}

void DashboardRecentController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The colour is picked at paint time, which is why the hover handlers need only set the flag
    // and ask for a repaint.
    painter.fillPath(
        card, ThemeColors::color(hovered_ ? themeColorName::CardTint : themeColorName::Card));
}

void DashboardRecentController::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // The widget that took the press also gets the release, even outside its area, so dragging off
    // the card before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        recentClicked();
}

void DashboardRecentController::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void DashboardRecentController::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}
