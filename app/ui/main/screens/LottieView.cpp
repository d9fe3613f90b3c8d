/*
 * Draws an rlottie animation into a widget, taking its position from a running clock instead of
 * counting ticks. play() starts the clock, and schedule() chooses between a per-frame timer, one
 * long sleep and no timer. A timeout enters tick(), which turns elapsed time into progress;
 * showProgress() then asks for a repaint if the frame number changed, and paintEvent() gets the
 * picture from frameImage(). A play finishes through end(), which stops the timer and reports the
 * result.
 */
#include "app/ui/main/screens/LottieView.h"

#include "app/core/screens/Seen.h"
#include "platform/bundle/Bundle.h"

#include <QPaintEvent>
#include <QPainter>

#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

LottieView::LottieView(QWidget* parent) : QWidget(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LottieView::tick);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Defined here, where rlottie::Animation is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
LottieView::~LottieView() = default;

bool LottieView::setAnimation(std::string_view name) {
    const auto file =
        platform::Bundle::main()->pathForResource(std::string(name), "json", "animations");
    std::string json;
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const bool loaded = !json.empty() && setAnimationData(json, "velmora:" + std::string(name));
    // Set after loading, because setAnimationData() clears name_.
    name_ =
        loaded ? QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) : QString();
    return loaded;
}

bool LottieView::setAnimationData(const std::string& json, const std::string& cacheKey) {
    if (isPlaying())
        end(false);
    animation_ = rlottie::Animation::loadFromData(json, cacheKey);
    // duration() divides by the frame rate and frameAt() subtracts one from an unsigned frame
    // count, so a zero in either is rejected here.
    if (animation_ && (animation_->totalFrame() == 0 || animation_->frameRate() <= 0))
        animation_.reset();
    name_.clear();
    frameNumber_ = -1;
    dropLoopFrames();
    progress_ = from_;
    updateGeometry();
    update();
    return animation_ != nullptr;
}

void LottieView::setAlpha(qreal alpha) {
    const qreal clamped = std::clamp(alpha, 0.0, 1.0);
    if (clamped == alpha_)
        return;
    // Read before alpha_ changes, so that only a change of visibility reschedules: going from 0.8
    // to 0.3 just repaints.
    const bool wasSeen = canBeSeen();
    alpha_ = clamped;
    if (wasSeen != canBeSeen())
        schedule();
    update();
}

void LottieView::setBackdrop(const QColor& color) {
    if (color == backdrop_)
        return;
    backdrop_ = color;
    const bool opaque = color.isValid() && color.alpha() == 255;
    setAttribute(Qt::WA_TranslucentBackground, !opaque);
    // Tells Qt not to clear beneath the widget, which works because paintEvent() first fills the
    // exposed rectangle with the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    update();
}

void LottieView::setProgressRange(double from, double to) {
    from_ = std::clamp(from, 0.0, 1.0);
    to_ = std::clamp(to, 0.0, 1.0);
}

void LottieView::setCurrentProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    update();
}

double LottieView::duration() const {
    return animation_ ? static_cast<double>(animation_->totalFrame()) / animation_->frameRate() : 0;
}

void LottieView::play(Completion completion) {
    if (isPlaying())
        end(false);
    completion_ = std::move(completion);
    // Without an animation the completion still runs, with finished false.
    if (!animation_) {
        end(false);
        return;
    }
    progress_ = from_;
    playing_ = true;
    clock_.start();
    schedule();
    update();
}

void LottieView::stop() {
    if (isPlaying())
        end(false);
}

void LottieView::end(bool finished) {
    playing_ = false;
    timer_.stop();
    dropLoopFrames();
    // Moved out before the call, so a completion can start another play without its new callback
    // being cleared here.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(finished);
    emit playEnded(finished);
}

double LottieView::span() const {
    return std::abs(to_ - from_) * duration();
}

bool LottieView::canBeSeen() const {
    return alpha_ > 0 && ::canBeSeen(*this);
}

void LottieView::schedule() {
    if (!playing_) {
        timer_.stop();
        return;
    }
    if (canBeSeen()) {
        // Rounded to whole milliseconds, at least 1: 60 frames a second gives 17. The rounding
        // adds no drift, since tick() reads the clock.
        const int frame =
            std::max(1, static_cast<int>(std::lround(1000.0 / animation_->frameRate())));
        if (!frameTimer_ || !timer_.isActive() || timer_.interval() != frame) {
            frameTimer_ = true;
            timer_.start(frame);
        }
        return;
    }
    frameTimer_ = false;
    if (loops_) {
        timer_.stop();
        dropLoopFrames();
        return;
    }
    // Sleeps for what is left: a 2 s span with 0.5 s gone gives 1500 ms. Rounding up avoids waking
    // just short of the end.
    const double left = span() - static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    timer_.start(std::max(0, static_cast<int>(std::ceil(left * 1000.0))));
}

void LottieView::tick() {
    const double length = span();
    const double elapsed = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    // A zero-length range ends at once as finished, even when looping, so the divisions by length
    // never see zero.
    if (length <= 0 || elapsed >= length) {
        if (loops_ && length > 0) {
            // Carries on where the loop would be, also after a pause.
            showProgress(from_ + (to_ - from_) * (std::fmod(elapsed, length) / length));
            if (!frameTimer_)
                schedule();
            return;
        }
        showProgress(to_);
        end(true);
        return;
    }
    showProgress(from_ + (to_ - from_) * (elapsed / length));
    // A sleep that ended before the span did, for example because the range was widened meanwhile,
    // is armed again for the rest.
    if (!frameTimer_)
        schedule();
}

void LottieView::showProgress(double progress) {
    // The null test comes first because frameAt() dereferences the animation.
    const bool newFrame = !animation_ || frameAt(progress) != frameAt(progress_);
    progress_ = progress;
    if (newFrame)
        update();
}

void LottieView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    schedule();
}

void LottieView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    schedule();
}

int LottieView::frameAt(double progress) const {
    const auto last = static_cast<double>(animation_->totalFrame() - 1);
    // Progress 1 maps to the last frame, not one past it: with 61 frames, 0.5 gives frame 30.
    return static_cast<int>(std::lround(std::clamp(progress, 0.0, 1.0) * last));
}

QSize LottieView::sizeHint() const {
    if (!animation_)
        return {64, 64};
    size_t width = 0, height = 0;
    animation_->size(width, height);
    return {static_cast<int>(width), static_cast<int>(height)};
}

void LottieView::renderFrame(int number, QImage& image) const {
    // A new QImage is uninitialised and a reused one still holds its previous frame.
    image.fill(Qt::transparent);
    rlottie::Surface surface(
        reinterpret_cast<uint32_t*>(image.bits()), static_cast<size_t>(image.width()),
        static_cast<size_t>(image.height()), static_cast<size_t>(image.bytesPerLine()));
    animation_->renderSync(static_cast<size_t>(number), surface, true);
}

void LottieView::dropLoopFrames() {
    loopFrames_ = QImage();
    loopRendered_.clear();
}

QImage LottieView::frameImage(int number, const QSize& pixels) {
    const int first = std::min(frameAt(from_), frameAt(to_));
    const int count = std::abs(frameAt(to_) - frameAt(from_)) + 1;
    // At 4 bytes a pixel, 60 frames of 200 x 200 take 9,600,000 bytes and fit the budget; at twice
    // the pixel ratio they take 38,400,000 and do not.
    const auto bytes = static_cast<qint64>(pixels.width()) * pixels.height() * 4 * count;
    if (playing_ && loops_ && number >= first && number < first + count &&
        bytes <= loopFramesBudget) {
        // The loop's frames, one under the other.
        const QSize stripSize(pixels.width(), pixels.height() * count);
        if (loopFrames_.size() != stripSize || loopFirst_ != first) {
            loopFrames_ = QImage(stripSize, QImage::Format_ARGB32_Premultiplied);
            loopFirst_ = first;
            loopRendered_.assign(static_cast<std::size_t>(count), false);
        }
        if (!loopFrames_.isNull()) {
            // Frees the single-frame picture; its null size also forces a redraw when the code
            // below is next used.
            frame_ = QImage();
            const auto index = static_cast<std::size_t>(number - first);
            const qsizetype line = loopFrames_.bytesPerLine();
            // Wraps the strip's memory without copying, so rendering into it fills the strip, and
            // it is valid only while loopFrames_ keeps that buffer.
            QImage frame(
                loopFrames_.bits() + static_cast<qsizetype>(index) * pixels.height() * line,
                pixels.width(), pixels.height(), line, QImage::Format_ARGB32_Premultiplied);
            if (!loopRendered_[index]) {
                renderFrame(number, frame);
                loopRendered_[index] = true;
            }
            return frame;
        }
    }
    dropLoopFrames();
    if (frame_.size() != pixels || number != frameNumber_) {
        if (frame_.size() != pixels)
            frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        renderFrame(number, frame_);
        frameNumber_ = number;
    }
    return frame_;
}

void LottieView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (backdrop_.isValid())
        painter.fillRect(event->rect(), backdrop_);
    // Checked after the backdrop is filled, since an opaque view must cover its rectangle even
    // with no frame to draw.
    if (!animation_ || width() <= 0 || height() <= 0 || alpha_ <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels: 100 x 50 at ratio 1.5 becomes 150 x 75, and setting the ratio on
    // the image draws it at 100 x 50 again.
    QImage frame = frameImage(frameAt(progress_), size() * ratio);
    frame.setDevicePixelRatio(ratio);
    painter.setOpacity(alpha_);
    painter.drawImage(QPoint(0, 0), frame);
}
