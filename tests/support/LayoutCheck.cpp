#include "tests/support/LayoutCheck.h"

#include "app/ui/main/screens/LayoutMarks.h"
#include "tests/support/DrawnText.h"
#include "tests/support/WidgetNames.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QWidget>

#include <set>

namespace testsupport {

namespace {

constexpr int tolerance = 1; // rounding of fractional font metrics

std::string geometryText(const QRect& rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" +
           std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

void checkLabel(const QLabel& label, std::vector<std::string>& problems) {
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return;
    QSize needed = label.sizeHint();
    if (label.wordWrap())
        needed = QSize(label.minimumSizeHint().width(), label.heightForWidth(label.width()));
    if (needed.width() > label.width() + tolerance || needed.height() > label.height() + tolerance)
        problems.push_back("text does not fit: " + widgetName(label) + " \"" +
                           label.text().left(40).toStdString() + "\" needs " +
                           std::to_string(needed.width()) + "x" + std::to_string(needed.height()) +
                           ", has " + geometryText(label.geometry()));
}

void checkChildren(const QWidget& parent, const QWidget& root, std::vector<std::string>& problems) {
    std::vector<const QWidget*> shown;
    for (const QObject* object : parent.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || !judgedWithin(*child, root))
            continue;
        shown.push_back(child);
        if (const auto* label = qobject_cast<const QLabel*>(child))
            checkLabel(*label, problems);
        checkChildren(*child, root, problems);
    }
    // A scroll area places its viewport and bars itself.
    if (qobject_cast<const QAbstractScrollArea*>(&parent))
        return;
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget& a = *shown[i];
            const QWidget& b = *shown[j];
            if (overlapsSiblings(a) || overlapsSiblings(b))
                continue;
            if (a.geometry().intersects(b.geometry()))
                problems.push_back("overlap: " + widgetName(a) + " " + geometryText(a.geometry()) +
                                   " and " + widgetName(b) + " " + geometryText(b.geometry()));
        }
}

// Whether `widget` is faded out wholly: nothing of it is drawn.
bool fadedOut(const QWidget& widget) {
    const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
    return fade && fade->isEnabled() && fade->opacity() <= 0;
}

// One run of text as it shows in `root`: in root's coordinates, cut by the widget and every
// parent between them (a scroll area shows only part of its content).
struct ShownText {
    const QWidget* widget;
    QRect box;
    QString text;
};

// The text `widget` and its children draw where it shows in `root`; `clip` is what its parent
// shows of it, in root's coordinates.
void collectShownText(const QWidget& widget, const QWidget& root, const QRect& clip,
                      std::vector<ShownText>& shown) {
    if (fadedOut(widget))
        return;
    const QPoint offset = widget.mapTo(&root, QPoint(0, 0));
    const QRect area = QRect(offset, widget.size()) & clip;
    if (area.isEmpty())
        return;
    for (const DrawnText& run : drawnText(widget))
        if (const QRect box = run.box.translated(offset) & area; !box.isEmpty())
            shown.push_back({&widget, box, run.text});
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(&widget))
            collectShownText(*child, root, area, shown);
    }
}

bool isAncestor(const QWidget& ancestor, const QWidget& widget) {
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (w == &ancestor)
            return true;
    return false;
}

// Whether `a` or `b` lies in a layer drawn over the other on purpose: a widget marked with
// `markOverlapsSiblings` between it (itself included) and the nearest parent they share.
bool layeredApart(const QWidget& a, const QWidget& b) {
    const QWidget* shared = &b;
    while (shared && !isAncestor(*shared, a))
        shared = shared->parentWidget();
    for (const QWidget* start : {&a, &b})
        for (const QWidget* w = start; w && w != shared; w = w->parentWidget())
            if (overlapsSiblings(*w))
                return true;
    return false;
}

// Text of one widget drawn over text of another, anywhere in `root`.
void checkTextOverText(const QWidget& root, std::vector<std::string>& problems) {
    std::vector<ShownText> shown;
    collectShownText(root, root, root.rect(), shown);
    std::set<std::pair<const QWidget*, const QWidget*>> reported;
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const ShownText& a = shown[i];
            const ShownText& b = shown[j];
            if (a.widget == b.widget || reported.count({a.widget, b.widget}))
                continue;
            const QRect common = a.box & b.box;
            if (common.width() <= tolerance || common.height() <= tolerance ||
                layeredApart(*a.widget, *b.widget))
                continue;
            reported.insert({a.widget, b.widget});
            problems.push_back("text over text: " + widgetName(*a.widget) + " \"" +
                               a.text.left(40).toStdString() + "\" " + geometryText(a.box) +
                               " and " + widgetName(*b.widget) + " \"" +
                               b.text.left(40).toStdString() + "\" " + geometryText(b.box));
        }
}

} // namespace

std::vector<std::string> layoutProblems(const QWidget& root, QSize windowLimit) {
    std::vector<std::string> problems;
    if (const auto* label = qobject_cast<const QLabel*>(&root))
        checkLabel(*label, problems);
    checkChildren(root, root, problems);
    checkTextOverText(root, problems);
    const QWidget& window = *root.window();
    if (windowLimit.isValid() &&
        (window.width() > windowLimit.width() || window.height() > windowLimit.height()))
        problems.push_back("window larger than " + std::to_string(windowLimit.width()) + "x" +
                           std::to_string(windowLimit.height()) + ": " + widgetName(window) + " " +
                           geometryText(window.geometry()));
    return problems;
}

} // namespace testsupport
