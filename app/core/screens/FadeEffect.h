#pragma once

#include <QGraphicsOpacityEffect>

class QWidget;

// An opacity effect that draws its widget only while the widget is see-through: at full opacity
// it steps aside and the widget draws itself directly. Qt's window painting leaves a widget
// blank when it lasts under an effect and another effect's widget below it repaints (a ticking
// label under the detail card), so no effect outlives its fade.
class FadeEffect : public QGraphicsOpacityEffect {
    Q_OBJECT
public:
    explicit FadeEffect(QObject* parent = nullptr);

    // The widget's fade effect, made at full opacity (replacing another kind of effect) when it
    // has none.
    static FadeEffect* of(QWidget& widget);
};
