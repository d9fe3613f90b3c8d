#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rlottie {
class Animation;
}

// Plays a Lottie animation of the bundle ("animations/<name>.json") through librlottie, drawn
// aspect-fit and centred into the widget at the animation's frame rate. It plays a progress range
// (0 to 1 by default; the range may run backwards, 0.5 to 0), once or looping, at an opacity, and
// tells when a play ends: finished true when the range was played to its end, false when it was
// stopped or replaced first. Frames are drawn only while someone can see them: hidden (itself, a
// parent, another page of a stack), in a minimised window or at opacity 0, a looping play pauses
// its frame timer and a single play wakes once, when it would have ended. Over a known plain
// background, a backdrop of its colour makes the view opaque: each frame then repaints the view's
// own rectangle and nothing beneath it. A looping play keeps the frames it has drawn while it
// plays and can be seen (at most loopFramesBudget bytes; a larger loop draws each frame anew).
class LottieView : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(bool finished)>;
    static constexpr qint64 loopFramesBudget = 16 * 1024 * 1024;

    explicit LottieView(QWidget* parent = nullptr);
    ~LottieView() override;

    // Loads the bundle's animation of that name; false (and nothing shown) when it is missing or
    // not a readable animation. Stops a play in progress.
    bool setAnimation(std::string_view name);
    bool setAnimationData(const std::string& json, const std::string& cacheKey);
    bool hasAnimation() const { return animation_ != nullptr; }
    QString animationName() const { return name_; }

    bool loops() const { return loops_; }
    void setLoops(bool loops) { loops_ = loops; }
    qreal alpha() const { return alpha_; }
    void setAlpha(qreal alpha);
    // The colour painted under the frames; an invalid colour (the default) leaves the view
    // see-through. An opaque colour makes the view opaque.
    QColor backdrop() const { return backdrop_; }
    void setBackdrop(const QColor& color);
    // The part of the animation a play runs through, as fractions of its length.
    void setProgressRange(double from, double to);
    double currentProgress() const { return progress_; }
    // Shows the frame at `progress` without playing.
    void setCurrentProgress(double progress);

    // Plays the range from its start. A play in progress ends first (finished false).
    void play(Completion completion = {});
    void stop();
    bool isPlaying() const { return playing_; }
    // A play's frame timer runs: the play is in progress and can be seen.
    bool isAnimating() const { return playing_ && timer_.isActive() && frameTimer_; }

    // Seconds the animation lasts from 0 to 1; 0 without an animation.
    double duration() const;
    QSize sizeHint() const override;

signals:
    void playEnded(bool finished);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool canBeSeen() const;
    // Starts the frame timer while the play can be seen, else sleeps as long as it can.
    void schedule();
    double span() const;
    void tick();
    // Moves to `progress`, repainting when that shows another frame.
    void showProgress(double progress);
    void end(bool finished);
    int frameAt(double progress) const;
    // The picture of frame `number` at `pixels`, drawn now or kept from an earlier turn of a loop.
    QImage frameImage(int number, const QSize& pixels);
    void renderFrame(int number, QImage& image) const;
    void dropLoopFrames();

    std::unique_ptr<rlottie::Animation> animation_;
    QString name_;
    bool loops_ = false;
    qreal alpha_ = 1.0;
    QColor backdrop_;
    double from_ = 0, to_ = 1, progress_ = 0;
    QTimer timer_;
    bool playing_ = false;
    bool frameTimer_ = false;
    QElapsedTimer clock_;
    Completion completion_;
    QImage frame_;
    int frameNumber_ = -1;
    QImage loopFrames_;
    int loopFirst_ = 0;
    std::vector<bool> loopRendered_;
};
