#pragma once

#include "platform/observable/Observable.h"

#include <QAbstractButton>

#include <functional>

// An on/off switch: a rounded track with a round knob, in the palette's highlight (the theme's
// "Secondary") when on, gray when off; track and knob each stand out 3:1 from what they lie on. A
// pending switch is drawn half-transparent and takes no clicks or keys, but keeps the focus.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool pending READ isPending)
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {38, 22}; }

    // Shows `property` and hands each click to `set`; the switch follows the property while the
    // observation lives.
    [[nodiscard]] platform::Observation bind(platform::Observable<bool>& property,
                                             std::function<void(bool)> set);

    void setPending(bool pending);
    bool isPending() const { return pending_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    bool pending_ = false;
};
