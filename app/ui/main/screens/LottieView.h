#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rlottie {
class Animation;
}

// Plays a Lottie animation of the bundle ("animations/<name>.json") through librlottie, drawn
// aspect-fit and centred into the widget at the animation's frame rate. It plays a progress range
// (0 to 1 by default; the range may run backwards, 0.5 to 0), once or looping, at an opacity, and
// tells when a play ends: finished true when the range was played to its end, false when it was
// stopped or replaced first. Frames are drawn only while someone can see them: hidden (itself, a
// parent, another page of a stack), in a minimised window or at opacity 0, a looping play pauses
// its frame timer and a single play wakes once, when it would have ended.
class LottieView : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(bool finished)>;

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
    void end(bool finished);
    int frameAt(double progress) const;

    std::unique_ptr<rlottie::Animation> animation_;
    QString name_;
    bool loops_ = false;
    qreal alpha_ = 1.0;
    double from_ = 0, to_ = 1, progress_ = 0;
    QTimer timer_;
    bool playing_ = false;
    bool frameTimer_ = false;
    QElapsedTimer clock_;
    Completion completion_;
    QImage frame_;
    int frameNumber_ = -1;
};
