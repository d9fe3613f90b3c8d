#pragma once

#include <QProxyStyle>

// The application's widget style: Fusion, with the indicators of check boxes and radio buttons
// drawn in the palette's theme colours, so they stand out from any surface in either appearance:
// an outline in the "Mid" colour on the "Base" fill; chosen, filled with the accent
// ("Highlight") and marked in the text colour that reads on it ("HighlightedText"). Fusion's own
// indicators derive their outline from the window colour, which all but vanishes on it. A text
// field's text and placeholder keep `textFieldInset` points clear of its frame on either side.
// A disabled push button is filled with the palette's disabled button colour as it stands
// (Fusion lightens a dark one until the faded title no longer reads on it). A scroll bar's
// handle is a rounded bar that stands out from its track by at least 3:1, in either appearance
// (Fusion's is the button colour on a track a shade darker). Push and tool buttons take Return
// and Enter as Space outside dialogs (ButtonKeys).
class ThemeStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    static constexpr int textFieldInset = 6;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;

    // A new instance of the application's style (to wrap in a proxy of a widget's own): this
    // style when the application uses it, else the application style's kind.
    static QStyle* createApplicationStyle();
};
