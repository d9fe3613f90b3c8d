#include "tests/support/ContrastCheck.h"

#include "app/core/ThemePalette.h"
#include "app/core/screens/LayoutMarks.h"
#include "tests/support/DrawnText.h"
#include "tests/support/WidgetNames.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <vector>

namespace testsupport {

namespace {

constexpr double textMinimum = 4.5;
constexpr double largeTextMinimum = 3.0;
constexpr double imageMinimum = 3.0;
constexpr double indicatorMinimum = 3.0;
constexpr double scrollHandleMinimum = 3.0;
// Filled controls keep their frame and focus ring out of the measure.
constexpr int controlInset = 3;

double ratio(QRgb a, QRgb b) {
    auto colour = [](QRgb rgb) {
        return RGBAColor{static_cast<std::uint8_t>(qRed(rgb)),
                         static_cast<std::uint8_t>(qGreen(rgb)),
                         static_cast<std::uint8_t>(qBlue(rgb))};
    };
    return colour(a).contrastRatio(colour(b));
}

// `widget`'s area in `root`, cut by every parent between them (a scroll area shows only part of
// its content), in the image's pixels.
QRect shownArea(const QWidget& widget, const QWidget& root, qreal scale) {
    QRect area(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    for (const QWidget* parent = &widget == &root ? nullptr : widget.parentWidget();
         parent && parent != &root; parent = parent->parentWidget())
        area &= QRect(parent->mapTo(&root, QPoint(0, 0)), parent->size());
    return QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale).toAlignedRect();
}

// The colour most pixels of `area` have, leaving out those of `left` (none by default).
QRgb commonest(const QImage& image, const QRect& area, const QRect& left = {}) {
    std::unordered_map<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (left.contains(x, y))
                continue;
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (const int count = ++counts[pixel]; count > bestCount) {
                best = pixel;
                bestCount = count;
            }
        }
    return best;
}

// The commonest colour of the band `width` pixels wide around `area`.
QRgb commonestAround(const QImage& image, const QRect& area, int width) {
    return commonest(image, area.adjusted(-width, -width, width, width) & image.rect(), area);
}

// The pixel of `area` that stands out most from `background`.
QRgb mostDistinct(const QImage& image, const QRect& area, QRgb background) {
    QRgb best = background;
    double bestRatio = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (const double r = ratio(pixel, background); r > bestRatio) {
                best = pixel;
                bestRatio = r;
            }
        }
    return best;
}

// Where `widget` draws its text as text, in the image's pixels within `area`; nothing when it
// draws none there.
std::optional<QRect> textArea(const QWidget& widget, const QWidget& root, qreal scale,
                              const QRect& area) {
    QRect runs;
    for (const DrawnText& run : drawnText(widget))
        runs |= run.box;
    const QRect shown =
        QRectF(QPointF(widget.mapTo(&root, runs.topLeft())) * scale, QSizeF(runs.size()) * scale)
            .toAlignedRect() &
        area;
    if (runs.isEmpty() || shown.isEmpty())
        return std::nullopt;
    return shown;
}

bool largeText(const QWidget& widget) {
    const QFontInfo font(widget.font());
    return font.pointSizeF() >= 18 || (font.bold() && font.pointSizeF() >= 14);
}

// The text a control shows, empty for none.
QString shownText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* popUp = qobject_cast<const QComboBox*>(&widget))
        return popUp->currentText();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->text();
    return {};
}

// A picture label, or a button that shows only its icon.
bool showsImage(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return !label->pixmap().isNull();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text().trimmed().isEmpty() && !button->icon().isNull();
    return false;
}

std::string colourText(QRgb rgb) {
    return QColor(rgb).name().toStdString();
}

// The indicator of a check box or radio button, in the widget's coordinates; empty for others.
QRect indicatorOf(const QWidget& widget) {
    const bool radio = qobject_cast<const QRadioButton*>(&widget) != nullptr;
    if (!radio && !qobject_cast<const QCheckBox*>(&widget))
        return {};
    QStyleOptionButton option;
    option.initFrom(&widget);
    option.text = static_cast<const QAbstractButton&>(widget).text();
    return widget.style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &widget);
}

void reportFaint(const QWidget& widget, const std::string& what, QRgb foreground, QRgb background,
                 double measured, double minimum, std::vector<std::string>& problems) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.2f:1 (needs %.1f:1)", measured, minimum);
    problems.push_back("low contrast: " + widgetName(widget) + " " + what + " " +
                       colourText(foreground) + " on " + colourText(background) + ", " + figures);
}

// A check box's or radio button's indicator: it stands out from what surrounds it, and when
// chosen its mark (a check, a dot) stands out from the indicator's fill, both by 3:1.
void judgeIndicator(const QWidget& widget, const QWidget& root, const QImage& image,
                    std::vector<std::string>& problems) {
    const QRect indicator = indicatorOf(widget);
    if (indicator.isEmpty())
        return;
    const qreal scale = image.devicePixelRatio();
    const QRect area = QRectF(QPointF(widget.mapTo(&root, indicator.topLeft())) * scale,
                              QSizeF(indicator.size()) * scale)
                           .toAlignedRect();
    // An indicator cut off by a scrolled area or the image's edge is judged where it shows whole.
    if ((shownArea(widget, root, scale) & area) != area || !image.rect().contains(area))
        return;
    const QRgb surroundings = commonestAround(image, area, qRound(2 * scale));
    const QRgb edge = mostDistinct(image, area, surroundings);
    if (const double measured = ratio(edge, surroundings); measured < indicatorMinimum)
        reportFaint(widget, "indicator", edge, surroundings, measured, indicatorMinimum, problems);
    if (static_cast<const QAbstractButton&>(widget).isChecked()) {
        const int inset = qRound(2 * scale);
        const QRect inside = area.adjusted(inset, inset, -inset, -inset);
        const QRgb fill = commonest(image, area);
        const QRgb mark = inside.isEmpty() ? fill : mostDistinct(image, inside, fill);
        if (const double measured = ratio(mark, fill); measured < indicatorMinimum)
            reportFaint(widget, "indicator's mark", mark, fill, measured, indicatorMinimum,
                        problems);
    }
}

// The settings' on/off switch (a rounded track with a round knob at the end its state puts it):
// the track stands out from what surrounds it, and the knob from the track, both by 3:1, on or
// off. A pending switch is faded on purpose while it waits, and is not judged.
void judgeSwitch(const QWidget& widget, const QWidget& root, const QImage& image,
                 std::vector<std::string>& problems) {
    if (!widget.inherits("SettingsSwitch") || widget.property("pending").toBool())
        return;
    const qreal scale = image.devicePixelRatio();
    const QRect area =
        QRectF(QPointF(widget.mapTo(&root, QPoint(0, 0))) * scale, QSizeF(widget.size()) * scale)
            .toAlignedRect();
    if ((shownArea(widget, root, scale) & area) != area || !image.rect().contains(area))
        return;
    const QRgb surroundings = commonestAround(image, area, qRound(2 * scale));
    const QRgb track = commonest(image, area);
    if (const double measured = ratio(track, surroundings); measured < indicatorMinimum)
        reportFaint(widget, "switch's track", track, surroundings, measured, indicatorMinimum,
                    problems);
    // The knob lies across the track's middle rows, clear of its rounded ends.
    const int inset = qRound(3 * scale);
    const QRect middle(area.left() + inset, area.center().y() - qRound(scale),
                       area.width() - 2 * inset, qRound(2 * scale) + 1);
    const QRgb knob = mostDistinct(image, middle, track);
    if (const double measured = ratio(knob, track); measured < indicatorMinimum)
        reportFaint(widget, "switch's knob", knob, track, measured, indicatorMinimum, problems);
}

// A scroll bar's handle stands out from its track by 3:1, so the page's position reads.
void judgeScrollBar(const QWidget& widget, const QWidget& root, const QImage& image,
                    std::vector<std::string>& problems) {
    const auto* bar = qobject_cast<const QScrollBar*>(&widget);
    if (!bar || bar->maximum() <= bar->minimum())
        return;
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    const qreal scale = image.devicePixelRatio();
    auto inImage = [&](QStyle::SubControl part) {
        const QRect rect = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
        return QRectF(QPointF(bar->mapTo(&root, rect.topLeft())) * scale,
                      QSizeF(rect.size()) * scale)
            .toAlignedRect();
    };
    const QRect groove = inImage(QStyle::SC_ScrollBarGroove);
    const QRect handle = inImage(QStyle::SC_ScrollBarSlider);
    if (handle.isEmpty() || (shownArea(widget, root, scale) & groove) != groove ||
        !image.rect().contains(groove) || groove == handle)
        return;
    const QRgb track = commonest(image, groove, handle);
    const QRgb drawn = mostDistinct(image, handle, track);
    if (const double measured = ratio(drawn, track); measured < scrollHandleMinimum)
        reportFaint(widget, "scroll-bar handle", drawn, track, measured, scrollHandleMinimum,
                    problems);
}

// Push and tool buttons are judged disabled too: a title must still read on the button's fill.
bool judgedDisabled(const QWidget& widget) {
    return qobject_cast<const QPushButton*>(&widget) || qobject_cast<const QToolButton*>(&widget);
}

// Whether a layer drawn over its siblings on purpose (`markOverlapsSiblings`: the detail card
// slid up over the dashboard) covers the middle of `widget`: it is judged where it shows.
bool coveredByLayer(const QWidget& widget, const QWidget& root) {
    if (&widget == &root)
        return false;
    const QWidget* hit = root.childAt(widget.mapTo(&root, widget.rect().center()));
    if (!hit || hit == &widget || widget.isAncestorOf(hit) || hit->isAncestorOf(&widget))
        return false;
    for (const QWidget* layer = hit; layer && layer != &root; layer = layer->parentWidget())
        if (overlapsSiblings(*layer) && !layer->isAncestorOf(&widget))
            return true;
    return false;
}

void judge(const QWidget& widget, const QWidget& root, const QImage& image,
           std::vector<std::string>& problems) {
    if (coveredByLayer(widget, root))
        return;
    judgeIndicator(widget, root, image, problems);
    judgeSwitch(widget, root, image, problems);
    judgeScrollBar(widget, root, image, problems);
    const qreal scale = image.devicePixelRatio();
    QRect area = shownArea(widget, root, scale) & image.rect();
    const QString text = shownText(widget).trimmed();
    // A disabled button's picture is faded on purpose; its title is judged.
    const bool picture = text.isEmpty() && showsImage(widget) && widget.isEnabled();
    if (text.isEmpty() && !picture)
        return;
    // Text or a picture cut off by a scrolled area or the image's edge shows a part of its glyphs
    // or lines only (a list's last row, half scrolled in); it is judged where it shows whole.
    const QRect whole =
        QRectF(QPointF(widget.mapTo(&root, QPoint(0, 0))) * scale, QSizeF(widget.size()) * scale)
            .toAlignedRect();
    if (area != whole)
        return;
    if (!qobject_cast<const QLabel*>(&widget)) {
        const int inset = qRound(controlInset * scale);
        if (area.width() > 4 * inset && area.height() > 4 * inset)
            area.adjust(inset, inset, -inset, -inset);
    }
    if (area.isEmpty())
        return;
    const bool pictureLabel = picture && qobject_cast<const QLabel*>(&widget);
    const QRgb background =
        pictureLabel ? commonestAround(image, area, qRound(3 * scale)) : commonest(image, area);
    // Text is judged where it is drawn, not by an icon or a frame beside it: its most distinct
    // pixel is its colour where a stem is solid. A control that draws its title as no text (a
    // compact tab, its icon alone) is judged as a picture is.
    const auto drawn = picture ? std::nullopt : textArea(widget, root, scale, area);
    const QRgb foreground = mostDistinct(image, drawn.value_or(area), background);
    const double minimum = picture             ? imageMinimum
                           : largeText(widget) ? largeTextMinimum
                                               : textMinimum;
    const double measured = ratio(foreground, background);
    if (measured < minimum)
        reportFaint(widget, picture ? "image" : "\"" + text.left(40).toStdString() + "\"",
                    foreground, background, measured, minimum, problems);
}

} // namespace

std::vector<std::string> contrastProblems(const QWidget& root, const QImage& image) {
    std::vector<std::string> problems;
    if (image.isNull())
        return problems;
    QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    pixels.setDevicePixelRatio(image.devicePixelRatio());
    auto judgeIfShown = [&](const QWidget& widget) {
        // Sheets and pop-ups are windows of their own, with screenshots of their own. A line
        // edit's clear button is Qt's, fading in as text is typed. A snapshot ("…Snapshot") is a
        // picture of controls taken for an animation, whose controls are judged where they show.
        if (widget.window() == root.window() && judgedWithin(widget, root) &&
            (widget.isEnabled() || judgedDisabled(widget)) &&
            !widget.inherits("QLineEditIconButton") &&
            !widget.objectName().endsWith(QLatin1String("Snapshot")))
            judge(widget, root, pixels, problems);
    };
    judgeIfShown(root);
    for (const QWidget* widget : root.findChildren<QWidget*>())
        judgeIfShown(*widget);
    return problems;
}

} // namespace testsupport
