/*
 * Stacks a button and its animation in one fixed square, with the status label below, and ties
 * them to a model. Clicks go to the model; the animation to play, the status text, its colour and
 * the button's accessible name come back from it. An event filter on the button follows keyboard
 * focus and swaps which of the two lies on top, so the focus ring can be seen.
 */
#include "app/ui/main/screens/ConnectButtonController.h"

#include "app/core/Localization.h"
#include "app/core/screens/FocusRing.h"
#include "app/core/screens/LayoutMarks.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/screens/LottieView.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int buttonSide = 190;

// The circle's button. It draws nothing (the animation over it is the circle) but, while focus
// reached it by the keyboard, a whole round ring about the circle.
class CircleButton final : public QPushButton {
public:
    void setKeyboardFocus(bool shown) {
        keyboardFocus_ = shown;
        // paintEvent only reads the flag, so the change needs a repaint to show.
        update();
    }
    bool keyboardFocus() const { return keyboardFocus_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Half the width: 190 / 2.0 gives 95, which makes the ring a full circle.
        if (keyboardFocus_)
            FocusRing::paint(*this, width() / 2.0);
    }

private:
    bool keyboardFocus_ = false;
};

} // namespace

ConnectButtonController::ConnectButtonController(std::shared_ptr<ZephDashboardControl> zeph,
                                                 QWidget* parent)
    : QWidget(parent), holder_(new QWidget(this)), animationView_(new LottieView),
      buttonConnect_(new CircleButton), labelStatus_(PlainText::label()) {
    setObjectName(QStringLiteral("connectButtonController"));
    auto* holder = holder_;
    holder->setObjectName(QStringLiteral("connectCircle"));
    holder->setFixedSize(buttonSide, buttonSide);
    animationView_->setParent(holder);
    buttonConnect_->setParent(holder);
    animationView_->setObjectName(QStringLiteral("connectAnimationView"));
    buttonConnect_->setObjectName(QStringLiteral("connectButton"));
    buttonConnect_->setCursor(Qt::PointingHandCursor);
    buttonConnect_->installEventFilter(this);
    // No layout manages the holder, since both children cover the same area. Its size was fixed
    // above, so the rect is already 190 by 190 here.
    animationView_->setGeometry(holder->rect());
    buttonConnect_->setGeometry(holder->rect());
    // The animation lies over the button, which paints nothing, and lets its clicks through: a
    // see-through button over the animation would be repainted, with all beneath, on each frame.
    animationView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    animationView_->raise();
    markOverlapsSiblings(animationView_); // the circle's animation, over the button
    labelStatus_->setObjectName(QStringLiteral("statusLabel"));
    labelStatus_->setAlignment(Qt::AlignCenter);
    QFont font = labelStatus_->font();
    // Relative to the inherited font: 10 points become 13.5.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    labelStatus_->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(holder, 0, Qt::AlignHCenter);
    layout->addWidget(labelStatus_);

    // The model gets a callback in place of the view itself. The name and the looping are set
    // before play, which takes over the completion.
    model_ = std::make_unique<ConnectButtonModel>(
        std::move(zeph), AppPreferences(),
        [this](const std::string& name, bool loop, std::function<void(bool)> completion) {
            animationView_->setAnimation(name);
            animationView_->setLoops(loop);
            animationView_->play(std::move(completion));
        });
    connect(buttonConnect_, &QPushButton::clicked, this,
            [this] { model_->connectButtonClicked(); });
    // The observations are declared after the model in the class, so they are destroyed before it,
    // and both go before QWidget deletes the label and the button they update.
    observations_.push_back(model_->connectionStatus.observe(
        [this](const std::string& text) { labelStatus_->setText(QString::fromStdString(text)); },
        true));
    // Named for what a click does, as the status menu's entry is.
    observations_.push_back(model_->connected.observe(
        [this](bool connected) {
            buttonConnect_->setAccessibleName(QString::fromStdString(Localization::localizedString(
                connected ? "status.menu.disconnect" : "status.menu.connect")));
        },
        true));
    observations_.push_back(model_->connectionStatusColor.observe(
        [this](const std::string&) { applyStatusColor(); }, true));
    // The model holds only a colour's name; what it stands for can change with the appearance, so
    // it is looked up again.
    QtAppearanceProvider::onChange(this, [this] { applyStatusColor(); });
    // Comes last, so that whatever the model plays or publishes from here on finds its callback
    // and observers in place.
    model_->viewDidLoad();
}

// Reads the name from the model rather than taking it as an argument, so the observer and the
// appearance change can share it. A name without a colour leaves the label as it was.
void ConnectButtonController::applyStatusColor() {
    if (const auto color = ThemeColors::namedColor(model_->connectionStatusColor.get()))
        ThemeColors::setWidgetColor(*labelStatus_, QPalette::WindowText, *color);
}

// Only watches: the focus event still goes on to the button.
bool ConnectButtonController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buttonConnect_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Tab, Shift+Tab and a shortcut count as the keyboard. A mouse click gives false, and so
        // does focus that returns with the window's activation; losing focus gives false whatever
        // the reason.
        const bool keyboard = event->type() == QEvent::FocusIn &&
                              (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                               reason == Qt::ShortcutFocusReason);
        // The cast holds because the constructor makes the button a CircleButton; the header knows
        // it only as a QPushButton.
        auto* circle = static_cast<CircleButton*>(buttonConnect_);
        // Without a change there is nothing to restack or repaint, as when a clicked button loses
        // focus.
        if (circle->keyboardFocus() != keyboard) {
            circle->setKeyboardFocus(keyboard);
            // The ring is drawn by the button: it comes over the animation while it shows.
            if (keyboard)
                buttonConnect_->raise();
            else
                animationView_->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}
