/*
 * Draws one card for the current location and keeps it in step with a ConnectionLocationModel
 * through observers set up in the constructor. Name, flag, IP text, clock and star are each
 * rewritten when the model value behind them changes. A change of look goes through motionOf,
 * which turns it into start and end values, and animateLook, which applies them to two opacity
 * effects and two spacing properties of the card itself. The spacing setters end in placeDetails,
 * the one place that positions the mark and the IP/clock stack, because their holder has no layout
 * of its own.
 */
#include "app/ui/main/screens/ConnectionLocationController.h"

#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/FadeEffect.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/LayoutMarks.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/Seen.h"
#include "app/core/screens/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int flagSide = 34;

using Look = ConnectionLocationModel::Look;

// Values of the card's cross-fade; those left out stay as they are.
struct LookValues {
    std::optional<qreal> stackAlpha;
    std::optional<qreal> labelAlpha;
    std::optional<qreal> labelSpacing;
    std::optional<qreal> stackSpacing;
};

// Each look sets some values at once, then animates others to their end.
struct LookMotion {
    LookValues atOnce;
    LookValues animated;
};

// The braced lists fill LookValues in the order its fields are declared: stackAlpha, labelAlpha,
// labelSpacing, stackSpacing. Reordering the fields would silently swap the numbers, as they are
// all of one type.
LookMotion motionOf(Look look) {
    using C = ConnectionLocationController;
    LookMotion motion;
    switch (look) {
    case Look::connected:
        // The stack starts clear and 50 to the right, then moves to opacity 1 and offset 0, while
        // the mark goes to opacity 0 and offset 50. The mark gets no start value, so it leaves
        // from wherever it is.
        motion.atOnce.stackAlpha = C::alphaHidden;
        motion.atOnce.stackSpacing = C::spacingHidden;
        motion.animated = {C::alphaShown, C::alphaHidden, C::spacingHidden, C::spacingShown};
        break;
    case Look::connecting:
        // The stack vanishes at once and the mark jumps to full view, then fades and slides out to
        // 50. The stack's offset is left alone, since at opacity 0 it is not drawn.
        motion.atOnce = {C::alphaHidden, C::alphaShown, C::spacingShown, std::nullopt};
        motion.animated.labelAlpha = C::alphaHidden;
        motion.animated.labelSpacing = C::spacingHidden;
        break;
    case Look::disconnected:
        // Both offsets are reset but neither opacity, so each fade runs on from its present value:
        // the stack slides from 0 out to 50 and the mark from 50 in to 0.
        motion.atOnce.stackSpacing = C::spacingShown;
        motion.atOnce.labelSpacing = C::spacingHidden;
        motion.animated = {C::alphaHidden, C::alphaShown, C::spacingShown, C::spacingHidden};
        break;
    }
    return motion;
}

// An opacity effect that shows its widget only while it is above 0: a faded-out piece is not
// drawn at all.
QGraphicsOpacityEffect* fadingEffect(QWidget& widget) {
    auto* effect = FadeEffect::of(widget);
    // The widget is also the connection's context object, so the lambda's reference to it cannot
    // outlive the widget.
    QObject::connect(effect, &QGraphicsOpacityEffect::opacityChanged, &widget,
                     [&widget](qreal opacity) { widget.setVisible(opacity > 0); });
    return effect;
}

} // namespace

// Members are initialised in the order the header declares them, and the list depends on it:
// details_ must exist before its children, stackViewIpDuration_ before the two labels inside it,
// and both faded widgets before their effects.
ConnectionLocationController::ConnectionLocationController(
    std::shared_ptr<ZephDashboardControl> zeph, std::shared_ptr<ZephBPC> bpc, QWidget* parent)
    : QFrame(parent), model_(std::make_unique<ConnectionLocationModel>(
                          std::move(zeph), std::move(bpc), EventTracker())),
      flag_(PlainText::label(this)), name_(new ElidedLabel(this)), details_(new QWidget(this)),
      recommended_(PlainText::label(details_)), stackViewIpDuration_(new QWidget(details_)),
      ip_(PlainText::label(stackViewIpDuration_)), time_(PlainText::label(stackViewIpDuration_)),
      favorite_(new MoButton(this)), recommendedAlpha_(fadingEffect(*recommended_)),
      stackAlpha_(fadingEffect(*stackViewIpDuration_)) {
    setObjectName(QStringLiteral("connectionLocationCard"));
    setFixedHeight(76);
    flag_->setFixedSize(flagSide, flagSide);
    name_->setObjectName(QStringLiteral("locationNameLabel"));
    QFont bold = name_->font();
    bold.setBold(true);
    // Scales whatever size the name label starts with: 10 pt becomes 11.5 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    name_->setFont(bold);
    recommended_->setObjectName(QStringLiteral("recommendedLabel"));
    recommended_->setText(QString::fromStdString(
        Localization::localizedString("left.panel.recommended.server.section.title")));
    stackViewIpDuration_->setObjectName(QStringLiteral("ipDurationStack"));
    ip_->setObjectName(QStringLiteral("ipLabel"));
    time_->setObjectName(QStringLiteral("connectedTimeLabel"));
    favorite_->setObjectName(QStringLiteral("favoriteButton"));
    favorite_->setFixedSize(30, 30);
    favorite_->setPointingHandCursor(true);
    favorite_->setIconSize(QSize(20, 20));

    auto* stack = new QHBoxLayout(stackViewIpDuration_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(ip_);
    stack->addWidget(time_);
    // The two cross-fade in one place.
    markOverlapsSiblings(recommended_);
    markOverlapsSiblings(stackViewIpDuration_);
    // No layout manages the children of details_, so its resizes are watched here to centre them
    // again.
    details_->installEventFilter(this);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(details_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(flag_);
    // The stretch of 1 gives the texts all spare width, which keeps the star at the right edge.
    layout->addLayout(texts, 1);
    layout->addWidget(favorite_);

    connect(favorite_, &QPushButton::clicked, this, [this] { model_->favoriteButtonClicked(); });
    // The observations are kept in the member declared last, so they are destroyed before model_,
    // whose values they watch.
    observations_.push_back(model_->location.observe([this](const auto&) { applyLocation(); }));
    observations_.push_back(model_->loadingLocation.observe([this](bool) { applyLocation(); }));
    observations_.push_back(model_->ip.observe([this](const auto& text) {
        // A missing address shows as empty text. The new text changes the stack's size hint, so
        // the pieces have to be placed again; the clock below needs the same.
        ip_->setText(QString::fromStdString(text.value_or("")));
        placeDetails();
    }));
    observations_.push_back(model_->connectedTime.observe([this](const auto& text) {
        time_->setText(QString::fromStdString(text.value_or("")));
        placeDetails();
    }));
    observations_.push_back(model_->buttonFavoriteHidden.observe(
        [this](bool hidden) { favorite_->setVisible(!hidden); }));
    observations_.push_back(model_->buttonFavoriteImage.observe([this](const std::string& name) {
        // Any other name counts as unfilled, so icon, tooltip and accessible name agree whatever
        // the model sends.
        const bool filled = name == "LocationsFavoriteFilled";
        favorite_->setIcon(
            Images::icon(filled ? "LocationsFavoriteFilled" : "LocationsFavoriteUnfilled"));
        // Said, not only drawn: the star is the card's one control.
        favorite_->setToolTip(filled ? tr("Remove from favourites") : tr("Add to favourites"));
        favorite_->setAccessibleName(favorite_->toolTip());
    }));
    observations_.push_back(model_->look.observe([this](Look look) { animateLook(look); }));
    // The labels need their new colours set, while the card's background is looked up in
    // paintEvent and needs just a repaint.
    QtAppearanceProvider::onChange(this, [this] {
        applyColors();
        update();
    });
    // Called once the observers are in place, so that changes it makes to the model reach the
    // widgets. The calls after it then bring the card to the model's current state without relying
    // on an observer having run.
    model_->viewDidLoad();
    applyLocation();
    applyColors();
    animateLook(model_->look.get());
}

void ConnectionLocationController::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The dashboard came into view (its page chosen, the window shown from hidden); a window
    // brought back from the task bar is no new appearance.
    if (!event->spontaneous())
        model_->viewWillAppear();
}

// Both the location and the loading flag lead here and both are read afresh, so it does not matter
// which of them changes first. Loading wins: a location already known stays covered by the
// ellipsis until the flag drops.
void ConnectionLocationController::applyLocation() {
    const auto& server = model_->location.get();
    if (model_->loadingLocation.get()) {
        name_->setText(QStringLiteral("…"));
        flag_->clear();
        return;
    }
    const auto name = ConnectionLocationModel::serverDisplayName(server);
    name_->setText(QString::fromStdString(name.value_or("")));
    // Image names are lower case, so code "DE" asks for "de". The size is in logical pixels and
    // the device pixel ratio is passed along for sharp drawing on dense screens. Without a code
    // the old flag is cleared rather than left beside a new name.
    if (server && !server->code.empty())
        flag_->setPixmap(
            Images::pixmap(QString::fromStdString(server->code).toLower().toStdString(),
                           QSize(flagSide, flagSide), devicePixelRatioF()));
    else
        flag_->clear();
}

void ConnectionLocationController::applyColors() {
    ThemeColors::setWidgetColor(*recommended_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    ThemeColors::setWidgetColor(*ip_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    ThemeColors::setWidgetColor(*time_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Favorites));
}

void ConnectionLocationController::animateLook(Look look) {
    // Stopping leaves the properties where they are, so a look that interrupts another goes on
    // from there: a mark cut off at opacity 0.4 fades on from 0.4. The group deletes itself once
    // stopped, and the QPointer then turns null.
    if (lookAnimation_)
        lookAnimation_->stop();
    const LookMotion motion = motionOf(look);
    // Ties a field of LookValues to the object and property it drives. The names must match the
    // declared Q_PROPERTY names: for an unknown one, setProperty would just add a dynamic property
    // and nothing would move.
    struct Value {
        std::optional<qreal> LookValues::*field;
        QObject* target;
        const char* property;
    };
    const Value values[] = {
        {&LookValues::stackAlpha, stackAlpha_, "opacity"},
        {&LookValues::labelAlpha, recommendedAlpha_, "opacity"},
        {&LookValues::labelSpacing, this, "labelRecommendedHorizontalSpacing"},
        {&LookValues::stackSpacing, this, "stackViewIpDurationHorizontalSpacing"},
    };
    // Start values go in before any animation starts, because the animations take their starting
    // point from the property's current value.
    for (const auto& value : values)
        if (const auto start = motion.atOnce.*value.field)
            value.target->setProperty(value.property, *start);
    const bool seen = canBeSeen(*this);
    auto* group = new QParallelAnimationGroup(this);
    for (const auto& value : values) {
        const auto end = motion.animated.*value.field;
        if (!end)
            continue;
        // With nobody to see it, the value jumps straight to its end and no animation is made.
        if (!seen) {
            value.target->setProperty(value.property, *end);
            continue;
        }
        // Having the group as parent also adds the animation to it. No start value is set, so it
        // runs from the value the property holds when the group starts.
        auto* animation = new QPropertyAnimation(value.target, value.property, group);
        animation->setDuration(static_cast<int>(animationDuration.count()));
        animation->setEasingCurve(QEasingCurve::OutQuad);
        animation->setEndValue(*end);
    }
    // Every look animates at least two values, so an empty group means the card was not seen and
    // the end values are already set.
    if (group->animationCount() == 0) {
        delete group;
        return;
    }
    lookAnimation_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs for each step of the slide as well as for direct sets, since the animation writes through
// the property; storing the number alone would move nothing.
void ConnectionLocationController::setLabelRecommendedHorizontalSpacing(qreal spacing) {
    labelSpacing_ = spacing;
    placeDetails();
}

void ConnectionLocationController::setStackViewIpDurationHorizontalSpacing(qreal spacing) {
    stackSpacing_ = spacing;
    placeDetails();
}

// Lays out the mark and the stack by hand, both at their hinted size, centred vertically and
// shifted right by their spacing. Halfway through a slide in from 50, the easing has covered 75%,
// so the spacing is 12.5 and the piece sits at x = 13.
void ConnectionLocationController::placeDetails() {
    const QSize label = recommended_->sizeHint();
    const QSize stack = stackViewIpDuration_->sizeHint();
    // Reserves room for the larger of the two, so the card's layout does not shift as they swap.
    // If this resizes details_, the event filter calls back in here; the second pass sets the same
    // minimum, so it ends there.
    details_->setMinimumSize(std::max(label.width(), stack.width()),
                             std::max(label.height(), stack.height()));
    const auto place = [this](QWidget& widget, QSize size, qreal spacing) {
        widget.setGeometry(qRound(spacing), (details_->height() - size.height()) / 2, size.width(),
                           size.height());
    };
    place(*recommended_, label, labelSpacing_);
    place(*stackViewIpDuration_, stack, stackSpacing_);
}

bool ConnectionLocationController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == details_ && event->type() == QEvent::Resize)
        placeDetails();
    // The resize is only listened to, not consumed, so details_ still handles it itself.
    return QFrame::eventFilter(watched, event);
}

void ConnectionLocationController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the antialiased edge inside the widget: a height of 76 is filled
    // from 0.5 to 75.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, ThemeColors::color(themeColorName::Card));
}
