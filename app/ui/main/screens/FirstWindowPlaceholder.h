#pragma once

#include <QWidget>

class QLabel;
class LottieView;
class MoButton;

// The application's first window until the start-up and account screens take its place: the
// product's mark and name, the connection state and the version, and a way to the settings.
// Its content is the sign-in size, 360 × 570.
class FirstWindowPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 360;
    static constexpr int contentHeight = 570;

    explicit FirstWindowPlaceholder(QWidget* parent = nullptr);

signals:
    void settingsRequested();
    // Once, when the window has painted for the first time.
    void firstShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    LottieView* animation_;
    QLabel* stateLabel_;
    QLabel* versionLabel_;
    MoButton* settings_ = nullptr;
    bool painted_ = false;
};
