/*
 * Keeps a looping animation playing at opacity 0 from the start and fades it when the model asks
 * for another opacity. The model reads the current opacity through one callback and sets a target
 * through the other; the fade then changes the view's alpha step by step, and shownChanged comes
 * from those steps.
 */
#include "app/ui/main/screens/DashboardWavesViewController.h"

#include "app/ui/main/screens/LottieView.h"

#include <QVariantAnimation>

DashboardWavesViewController::DashboardWavesViewController(QWidget* parent)
    : QWidget(parent), animationView_(new LottieView(this)), fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("dashboardWavesViewController"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animationView_->setObjectName(QStringLiteral("wavesLottieView"));
    animationView_->setAnimation("wave_connecting");
    animationView_->setGeometry(rect());
    animationView_->setLoops(true);
    animationView_->setAlpha(0);
    animationView_->play();
    fade_->setDuration(static_cast<int>(DashboardWavesModel::fadeDuration.count()));
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        animationView_->setAlpha(value.toDouble());
        // Read back from the view, so the signal follows its real opacity: a fade from 0 to 1
        // emits once, at its first step above 0.
        if (const bool shown = animationView_->alpha() > 0; shown != shown_) {
            shown_ = shown;
            emit shownChanged(shown);
        }
    });
    model_ = std::make_unique<DashboardWavesModel>(
        [this] { return static_cast<double>(animationView_->alpha()); },
        [this](double target) { animateAlpha(target); });
}

DashboardWavesViewController::~DashboardWavesViewController() = default;

void DashboardWavesViewController::animateAlpha(double target) {
    // Restarting from the current opacity avoids a jump: a fade turned back at 0.4 goes on from
    // 0.4.
    fade_->stop();
    fade_->setStartValue(static_cast<double>(animationView_->alpha()));
    fade_->setEndValue(target);
    fade_->start();
}

void DashboardWavesViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    animationView_->setGeometry(rect());
}
