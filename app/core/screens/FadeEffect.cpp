/*
 * Keeps an opacity effect's enabled flag in step with its opacity: the constructor sets it once,
 * and the opacityChanged signal from then on.
 */
#include "app/core/screens/FadeEffect.h"

#include <QWidget>

FadeEffect::FadeEffect(QObject* parent) : QGraphicsOpacityEffect(parent) {
    setEnabled(opacity() < 1);
    connect(this, &QGraphicsOpacityEffect::opacityChanged, this,
            [this](qreal value) { setEnabled(value < 1); });
}

FadeEffect* FadeEffect::of(QWidget& widget) {
    auto* effect = qobject_cast<FadeEffect*>(widget.graphicsEffect());
    if (!effect) {
        effect = new FadeEffect(&widget);
        // The widget takes ownership of the effect and deletes the one it had before.
        widget.setGraphicsEffect(effect);
    }
    return effect;
}
