/*
 * Shows connection traffic and details from a model, and slides a card of rows out of the top of a
 * panel whose bottom edge stays put. Clicks go to the model, and its observed values come back to
 * fill the labels and start the slide. Each step of the slide sets cardOffset_, the one number
 * from which the panel's geometry and the places of its two parts are worked out. The panel's
 * height is the base's height plus that offset, so the base's height is not stored but found by
 * subtracting. Observers are attached before the model is told that the view is loaded.
 */
#include "app/ui/main/screens/ConnectionDetailController.h"

#include "app/core/Localization.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/FadeEffect.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/screens/AddonDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

// Adds a title over an empty value label to the layout and returns only the value label, which the
// constructor's showTraffic fills later. Both labels belong to parent.
QLabel* trafficColumn(QBoxLayout* layout, const char* titleKey, const char* name, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* title = PlainText::label(text(titleKey), parent);
    auto* value = new QLabel(parent);
    value->setObjectName(QString::fromLatin1(name));
    // The value is set as markup, with the number larger than its unit, which is why showTraffic
    // escapes both strings before inserting them.
    value->setTextFormat(Qt::RichText);
    column->addWidget(title);
    column->addWidget(value);
    layout->addLayout(column);
    return value;
}

} // namespace

// Builds the widgets, wires them to the model, then loads it. Members are initialised in the order
// the header declares them: card_ has to stay declared ahead of retry_ and rowsOpacity_, which
// take it as their parent.
ConnectionDetailController::ConnectionDetailController(std::shared_ptr<ZephDashboardControl> zeph,
                                                       QWidget* parent)
    : QFrame(parent),
      model_(std::make_unique<ConnectionDetailModel>(std::move(zeph), EventTracker())),
      arrow_(new MoButton(this)), base_(new QWidget(this)), card_(new QWidget(this)),
      retry_(new MoButton(card_)), dedicatedIp_(new MoButton(this)),
      portForwarding_(new MoButton(this)), cardAnimation_(new QVariantAnimation(this)),
      rowsReveal_(new QSequentialAnimationGroup(this)), rowsFade_(new QVariantAnimation),
      rowsOpacity_(new FadeEffect(card_)) {
    setObjectName(QStringLiteral("connectionDetailPanel"));
    auto* traffic = new QHBoxLayout;
    traffic->setSpacing(28);
    dataIn_ = trafficColumn(traffic, "connection.details.download", "dataInLabel", base_);
    dataOut_ = trafficColumn(traffic, "connection.details.upload", "dataOutLabel", base_);
    traffic->addStretch(1);
    // Inside the base the arrow moves with it and stays in front of the card.
    arrow_->setParent(base_);
    arrow_->setObjectName(QStringLiteral("infoButton"));
    arrow_->setAccessibleName(text("connection.details.title"));
    arrow_->setTitle(QStringLiteral("▴"));
    arrow_->setFixedSize(30, 30);
    arrow_->setCornerRadius(15);
    arrow_->setPointingHandCursor(true);
    traffic->addWidget(arrow_);

    // The card: a title, then one row per detail, each with a hairline under it.
    card_->setObjectName(QStringLiteral("connectionInfoCard"));
    // The effect is on the card as a whole, so one opacity fades the title, rows and hairlines
    // together, while the fill behind them, painted by the panel, stays solid.
    card_->setGraphicsEffect(rowsOpacity_);
    auto* grid = new QGridLayout(card_);
    grid->setContentsMargins(20, 16, 20, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 1);
    auto* title = new QLabel(text("connection.details.title"), card_);
    title->setObjectName(QStringLiteral("connectionDetailsTitleLabel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->setRowMinimumHeight(0, 28);
    const char* rowKeys[] = {"connection.details.protocol", "connection.details.kill.switch",
                             "connection.details.p2p", "connection.details.ip.type",
                             "connection.details.port.forwarding"};
    const char* valueNames[] = {"protocolLabel", "killSwitchLabel", "p2pLabel", "ipTypeLabel",
                                "portForwardingLabel"};
    for (int row = 0; row < 5; ++row) {
        // Row 0 holds the title, then values and hairlines alternate: values at 1, 3, 5, 7 and 9,
        // hairlines at 2, 4, 6 and 8. The retry button is added at row 9 by number, so it has to
        // follow if a detail is added or removed.
        const int at = 1 + row * 2;
        rows_[row] = PlainText::label(text(rowKeys[row]), card_);
        // The last row's ports wrap; a longer value of another ends with "…".
        values_[row] = row < 4 ? new ElidedLabel(card_) : PlainText::label(card_);
        values_[row]->setObjectName(QString::fromLatin1(valueNames[row]));
        values_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rows_[row], at, 0);
        // The last row shares its value's room with the retry button.
        grid->addWidget(values_[row], at, 1, 1, row < 4 ? 2 : 1);
        grid->setRowMinimumHeight(at, 30);
        if (row < 4) {
            auto* line = new QFrame(card_);
            line->setObjectName(QStringLiteral("rowSeparator"));
            line->setFixedHeight(1);
            // A hairline is nothing but its background, in the palette's Window colour that
            // applyTheme sets. Without the automatic fill it would not show.
            line->setAutoFillBackground(true);
            grid->addWidget(line, at + 1, 0, 1, 3);
        }
    }
    // The ports of an account can make a long list: it wraps instead of widening the card.
    values_[4]->setWordWrap(true);
    // A wrapping label can be squeezed very narrow; this keeps a usable line width for the ports.
    values_[4]->setMinimumWidth(180);
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setTitle(text("connection.details.retry"));
    retry_->setAccessibleName(retry_->text());
    grid->addWidget(retry_, 9, 2);
    // Hidden explicitly, so that showing the panel does not show the card too. layoutParts shows
    // it once the offset is above 0.
    card_->hide();

    auto* addons = new QHBoxLayout;
    for (auto [button, key, name] :
         {std::tuple{dedicatedIp_, "connection.details.addon.dedicated.ip", "buyDedicatedIpButton"},
          std::tuple{portForwarding_, "connection.details.addon.port.forwarding",
                     "buyPortForwardingButton"}}) {
        button->setParent(base_);
        button->setObjectName(QString::fromLatin1(name));
        button->setTitle(text(key));
        button->setAccessibleName(button->text());
        button->setCornerRadius(6);
        button->setPointingHandCursor(true);
        button->setMinimumHeight(30);
        addons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(base_);
    layout->setContentsMargins(20, 12, 20, 14);
    layout->setSpacing(8);
    layout->addLayout(traffic);
    layout->addStretch(1);
    layout->addLayout(addons);
    base_->installEventFilter(this);
    // The card was created after the base and would lie over it; raising the base lets it cover
    // the part of the card that is not out yet.
    base_->raise();

    // The dialog is presented over the window that holds the panel. If the panel is itself the
    // window, nothing is presented and done is not called.
    model_->showAddonDialog = [this](const std::string& address, std::function<void(int)> done) {
        QWidget* window = this->window();
        if (window != this)
            AddonDialog::present(window, address, std::move(done));
    };
    // The click does not move the card directly: the slide starts when the model's expanded value
    // is seen to change.
    connect(arrow_, &QPushButton::clicked, this, [this] { model_->infoButtonClicked(); });
    connect(retry_, &QPushButton::clicked, this, [this] { model_->retryButton(); });
    connect(dedicatedIp_, &QPushButton::clicked, this,
            [this] { model_->buyDedicatedIpButtonClicked(); });
    connect(portForwarding_, &QPushButton::clicked, this,
            [this] { model_->buyPortForwardingButtonClicked(); });
    cardAnimation_->setDuration(300);
    cardAnimation_->setEasingCurve(QEasingCurve::OutQuad);
    connect(cardAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setCardOffset(value.toInt()); });
    // One animation serves both directions, so the end of an opening slide has to be told from the
    // end of a closing one. Stopping a slide midway does not emit finished, so a reversed slide
    // reports only its last run.
    connect(cardAnimation_, &QVariantAnimation::finished, this, [this] {
        if (!model_->expanded.get())
            model_->collapseFinished();
    });
    rowsFade_->setDuration(300);
    rowsFade_->setEasingCurve(QEasingCurve::OutQuad);
    rowsFade_->setStartValue(0.0);
    rowsFade_->setEndValue(1.0);
    connect(rowsFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { rowsOpacity_->setOpacity(value.toDouble()); });
    // The rows fade in once the card is half way out. One animation from the click on, so that
    // stopping it also drops a fade still waiting, and the card counts as moving until it ends.
    rowsReveal_->addPause(150);
    // The group takes ownership of the fade, which was made without a parent. The fade ends 450 ms
    // after the start (150 of pause, 300 of fade), 150 ms after the slide.
    rowsReveal_->addAnimation(rowsFade_);

    const auto showTraffic = [this] {
        const auto show = [](QLabel* label, const std::string& number, const std::string& unit) {
            label->setText(
                QStringLiteral("<span style=\"font-size:20pt; font-weight:600\">%1</span> %2")
                    .arg(QString::fromStdString(number).toHtmlEscaped(),
                         QString::fromStdString(unit).toHtmlEscaped()));
        };
        show(dataIn_, model_->dataIn.get(), model_->dataInUnit.get());
        show(dataOut_, model_->dataOut.get(), model_->dataOutUnit.get());
    };
    // A number and its unit are separate values, so a change in one of the four rewrites both
    // labels from the current values.
    for (auto* value :
         {&model_->dataIn, &model_->dataOut, &model_->dataInUnit, &model_->dataOutUnit})
        observations_.push_back(
            value->observe([showTraffic](const std::string&) { showTraffic(); }));
    showTraffic();
    const auto rows = [this] {
        values_[0]->setText(QString::fromStdString(model_->dialedProtocol.get()));
        values_[1]->setText(QString::fromStdString(model_->iksStatus.get()));
        values_[2]->setText(QString::fromStdString(model_->p2pStatus.get()));
        values_[3]->setText(QString::fromStdString(model_->ipType.get()));
        values_[4]->setText(model_->loadingPortForwardingStatus.get()
                                ? QStringLiteral("…")
                                : QString::fromStdString(model_->portForwardingStatus.get()));
        // Retry is offered only when no load is running and the status is not marked as updated.
        // During a load the value shows "…" and the button is hidden.
        retry_->setVisible(!model_->loadingPortForwardingStatus.get() &&
                           !model_->portForwardingStatusUpdated.get());
        // The colour names of two of the values come from the model as well, so they are looked up
        // again along with the texts.
        applyTheme();
    };
    for (auto* value : {&model_->dialedProtocol, &model_->iksStatus, &model_->p2pStatus,
                        &model_->ipType, &model_->portForwardingStatus})
        observations_.push_back(value->observe([rows](const std::string&) { rows(); }));
    for (auto* flag : {&model_->loadingPortForwardingStatus, &model_->portForwardingStatusUpdated})
        observations_.push_back(flag->observe([rows](bool) { rows(); }));
    observations_.push_back(model_->expanded.observe([this](bool expand) { animateCard(expand); }));
    // The panel's fill is looked up while painting, so a change of appearance needs a repaint
    // besides the new widget colours.
    QtAppearanceProvider::onChange(this, [this] {
        applyTheme();
        update();
    });
    // The observers are in place by now, so changes made while loading reach the labels. The call
    // to rows() after it fills in values that did not change and applies the theme for the first
    // time.
    model_->viewDidLoad();
    rows();
}

// Runs at every show event, so the model can be told more than once in the life of one panel.
void ConnectionDetailController::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    model_->viewWillAppear();
}

// Starts from the current offset, so a click in mid-slide turns the card back from where it is
// instead of making it jump. Opening resets the rows to transparent; closing leaves their opacity
// as it was when the reveal stopped.
void ConnectionDetailController::animateCard(bool expand) {
    arrow_->setTitle(expand ? QStringLiteral("▾") : QStringLiteral("▴"));
    cardAnimation_->stop();
    rowsReveal_->stop();
    if (expand) {
        rowsOpacity_->setOpacity(0.0);
        rowsReveal_->start();
    }
    cardAnimation_->setStartValue(cardOffset_);
    cardAnimation_->setEndValue(expand ? cardHeight() : 0);
    cardAnimation_->start();
}

// The height the card slides out to. The wrapping ports make it depend on the width, so the layout
// is asked for its height at the panel's width.
int ConnectionDetailController::cardHeight() const {
    QLayout* layout = card_->layout();
    const int wanted =
        layout->hasHeightForWidth() ? layout->heightForWidth(width()) : layout->sizeHint().height();
    // Never taller than the room above the panel's base.
    const int room = parentWidget() ? parentWidget()->height() - (height() - cardOffset_) : wanted;
    // With a parent 600 high and a base of 120 the room is 480: a card wanting 250 gets 250, one
    // wanting 500 gets 480. A base taller than the parent gives 0 instead of a negative height.
    return std::max(0, std::min(wanted, room));
}

// Moves the top edge and keeps the bottom one. With y 480, height 120 and offset 0, an offset of
// 50 gives y 430 and height 170, and the bottom stays at 600.
void ConnectionDetailController::setCardOffset(int offset) {
    // Has to be read before cardOffset_ changes, since the current height still includes the old
    // offset. The new offset in turn has to be stored before setGeometry, whose resize event runs
    // layoutParts.
    const int baseHeight = height() - cardOffset_;
    const int bottom = y() + height();
    cardOffset_ = offset;
    setGeometry(x(), bottom - baseHeight - offset, width(), baseHeight + offset);
    layoutParts();
}

// A resize from outside leaves the offset alone, so the whole difference goes to the base: at
// offset 50, going from 170 to 200 makes the base 150 high. Code that sets the height while the
// card is out has to include cardOffset().
void ConnectionDetailController::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutParts();
}

void ConnectionDetailController::layoutParts() {
    // The card rides on the panel's top edge; the base stays at the bottom, in front of it.
    const int baseHeight = height() - cardOffset_;
    base_->setGeometry(0, cardOffset_, width(), baseHeight);
    // The card gets its full height from the start, so its rows do not reflow during the slide;
    // the base covers the rest. If the content has become shorter than the offset, the card still
    // reaches down to the base.
    const int full = std::max(cardOffset_, cardHeight());
    card_->setGeometry(0, 0, width(), full);
    card_->setVisible(cardOffset_ > 0);
}

void ConnectionDetailController::applyTheme() {
    // A colour name that ThemeColors does not resolve gives the fallback colour.
    const auto named = [](const std::string& name, themeColorName fallback) {
        return ThemeColors::namedColor(name).value_or(ThemeColors::color(fallback));
    };
    ThemeColors::setWidgetColor(*values_[1], QPalette::WindowText,
                                named(model_->iksStatusTextColor.get(), themeColorName::Error));
    ThemeColors::setWidgetColor(*values_[2], QPalette::WindowText,
                                named(model_->p2pStatusTextColor.get(), themeColorName::Error));
    for (auto* button : {dedicatedIp_, portForwarding_}) {
        button->setBackgroundColor(ThemeColors::color(themeColorName::Card));
        button->setTitleColor(ThemeColors::color(themeColorName::Secondary));
    }
    arrow_->setBackgroundColor(ThemeColors::color(themeColorName::Card));
    retry_->setTitleColor(ThemeColors::color(themeColorName::Link));
    QColor hairline = ThemeColors::color(themeColorName::Gray);
    hairline.setAlphaF(0.25);
    // The hairlines are found by the object name given in the constructor; the two strings have to
    // match.
    for (auto* line : card_->findChildren<QFrame*>(QStringLiteral("rowSeparator")))
        ThemeColors::setWidgetColor(*line, QPalette::Window, hairline);
}

namespace {

// The panel's fill: rounded at the top, square at the bottom edge of the dashboard.
void paintPanel(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The shape runs 12 pixels past the bottom, where the widget clips it. At a height of 120 the
    // lower curves start at 118, so at the edge they cut in by only about 0.14 of a pixel.
    panel.addRoundedRect(QRectF(widget.rect()).adjusted(0, 0, 0, 12), 14, 14);
    painter.fillPath(panel, ThemeColors::color(themeColorName::ConnectionDetailBackground));
}

} // namespace

void ConnectionDetailController::paintEvent(QPaintEvent*) {
    paintPanel(*this);
}

bool ConnectionDetailController::eventFilter(QObject* watched, QEvent* event) {
    // The base is opaque: the card slides out from behind it.
    if (watched == base_ && event->type() == QEvent::Paint) {
        // The filter runs before the base's own paint event. Returning false lets that event go
        // on, and the base's children are drawn over the fill.
        paintPanel(*base_);
        return false;
    }
    return QFrame::eventFilter(watched, event);
}
