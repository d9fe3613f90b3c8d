#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QSize>
#include <QWidget>

#include <map>

class QButtonGroup;

class QStackedWidget;
class QToolButton;

// The settings window's tabs: a row of tab buttons over the selected tab's screen. Two slots, the
// general settings and the protocol settings, in that order. Selecting a tab records the size of
// its screen (its size hint), titles the window after the tab and resizes the window to fit the
// screen, animated, keeping the window's top edge where it is. The window never outgrows its
// screen's available area, frame included: a screen taller than the room scrolls under the tabs.
class PreferencesViewController : public QWidget {
    Q_OBJECT
public:
    enum Tab { General = 0, Protocol = 1 };

    explicit PreferencesViewController(QWidget* parent = nullptr);

    // Puts a screen into a tab slot (the slot's placeholder goes); the tab's title stays.
    void setScreen(Tab tab, QWidget* screen);
    QWidget* screen(Tab tab) const;
    QString label(Tab tab) const;

    Tab selectedTab() const;
    void selectTab(Tab tab);
    // The recorded sizes of the tabs' screens.
    std::optional<QSize> recordedSize(Tab tab) const;
    // The window resize in progress, if any (tests wait for it).
    QPropertyAnimation* resizeAnimation() const { return animation_; }

    static constexpr int resizeDurationMs = 200;

    // `wanted` (the window's inside) cut to the available area of the window's screen with the
    // window's frame, and moved so that the frame lies wholly on it.
    static QRect fittedToScreen(const QWidget& window, QRect wanted);

signals:
    void tabSelected(int tab);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tabViewWillSelect(Tab tab);
    void tabViewDidSelect(Tab tab);

    QButtonGroup* buttons_;
    QWidget* tabBar_;
    QStackedWidget* stack_;
    std::map<Tab, QToolButton*> tabButtons_;
    std::map<Tab, QSize> tabViewSizes_;
    QPointer<QPropertyAnimation> animation_;
    bool shownOnce_ = false;
};
