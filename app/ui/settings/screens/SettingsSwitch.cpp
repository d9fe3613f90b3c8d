#include "app/ui/settings/screens/SettingsSwitch.h"

#include "app/core/screens/ThemeColors.h"

#include <QPainter>
#include <QSignalBlocker>

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

platform::Observation SettingsSwitch::bind(platform::Observable<bool>& property,
                                           std::function<void(bool)> set) {
    connect(this, &QAbstractButton::clicked, this, [this, set = std::move(set)](bool on) {
        if (!pending_)
            set(on);
    });
    return property.observe(
        [this](bool on) {
            const QSignalBlocker blocker(this);
            setChecked(on);
        },
        true);
}

// Pending, the switch stays enabled, so that it keeps the keyboard focus, and ignores clicks
// and keys instead.
void SettingsSwitch::setPending(bool pending) {
    pending_ = pending;
    update();
}

bool SettingsSwitch::hitButton(const QPoint& pos) const {
    return !pending_ && rect().contains(pos);
}

void SettingsSwitch::nextCheckState() {
    if (!pending_)
        QAbstractButton::nextCheckState();
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (pending_)
        painter.setOpacity(0.55);
    else if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    // On: the accent under a knob in the colour that reads on it (light on the light theme's
    // dark accent, dark on the dark theme's light one). Off: the theme's gray, a little of the
    // window through it, under a white knob; each stands out 3:1 from what it lies on.
    const QPalette& colors = palette();
    QColor off = colors.color(QPalette::Mid);
    off.setAlphaF(0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors.color(QPalette::Highlight) : off);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isChecked() ? colors.color(QPalette::HighlightedText) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        QPen ring(ThemeColors::color(themeColorName::Link), 1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}
