#include "tests/support/LayoutCheck.h"

#include "app/core/screens/LayoutMarks.h"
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

// Whether `label` cuts its one line short on purpose: what it draws ends with "…", lies inside it
// and is not its whole text.
bool drawsElided(const QLabel& label) {
    const std::vector<DrawnText> runs = drawnText(label);
    QString drawn;
    for (const DrawnText& run : runs) {
        if (!label.rect().adjusted(-tolerance, 0, tolerance, 0).contains(run.box))
            return false;
        drawn += run.text;
    }
    return drawn.endsWith(QChar(0x2026)) && drawn != label.text();
}

void checkLabel(const QLabel& label, std::vector<std::string>& problems) {
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return;
    QSize needed = label.sizeHint();
    if (label.wordWrap())
        needed = QSize(label.minimumSizeHint().width(), label.heightForWidth(label.width()));
    else if (needed.width() > label.width() + tolerance && drawsElided(label))
        needed.setWidth(label.width());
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

// The scroll area whose viewport `widget` is, which shows only part of its content; nullptr for
// any other widget.
const QAbstractScrollArea* scrollAreaOf(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget ? area : nullptr;
}

// `clip` without its limits along the directions in which `area` scrolls.
QRect freedAlongScrolling(QRect clip, const QAbstractScrollArea& area) {
    constexpr int far = 1 << 24;
    if (area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        clip.setLeft(-far);
        clip.setRight(far);
    }
    if (area.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        clip.setTop(-far);
        clip.setBottom(far);
    }
    return clip;
}

// The parent of `widget` up to `root` that cuts `box` (in root's coordinates): a scroll area
// cuts its content only across the directions it does not scroll in, and what holds a scroll
// area does not cut its content along them. nullptr when none cuts it.
const QWidget* cuttingParent(const QWidget& widget, const QWidget& root, const QRect& box) {
    bool acrossScrolls = false;
    bool downScrolls = false;
    for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
        if (const QAbstractScrollArea* area = scrollAreaOf(*parent)) {
            acrossScrolls |= area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            downScrolls |= area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        }
        const QRect shown = QRect(parent->mapTo(&root, QPoint(0, 0)), parent->size())
                                .adjusted(-tolerance, -tolerance, tolerance, tolerance);
        if ((!acrossScrolls && (box.left() < shown.left() || box.right() > shown.right())) ||
            (!downScrolls && (box.top() < shown.top() || box.bottom() > shown.bottom())))
            return parent;
        if (parent == &root)
            break;
    }
    return nullptr;
}

// The text `widget` and its children draw where it shows in `root`; `clip` is what its parent
// shows of it and `fixed` what its parents may show of it (not limited where a scroll area
// scrolls), in root's coordinates. Text a parent cuts otherwise is a problem.
void collectShownText(const QWidget& widget, const QWidget& root, const QRect& clip,
                      const QRect& fixed, std::vector<ShownText>& shown,
                      std::vector<std::string>& problems) {
    if (fadedOut(widget))
        return;
    const QPoint offset = widget.mapTo(&root, QPoint(0, 0));
    const QRect whole(offset, widget.size());
    const QRect area = whole & clip;
    if (area.isEmpty())
        return;
    const QRect tolerated = fixed.adjusted(-tolerance, -tolerance, tolerance, tolerance);
    for (const DrawnText& run : drawnText(widget)) {
        // What the widget draws of it; a widget that cuts its own text is judged apart (labels).
        const QRect drawn = run.box.translated(offset) & whole;
        if (!drawn.isEmpty() && !tolerated.contains(drawn))
            if (const QWidget* parent = cuttingParent(widget, root, drawn))
                problems.push_back(
                    "text cut by its parent: " + widgetName(widget) + " \"" +
                    run.text.left(40).toStdString() + "\" " + geometryText(drawn) + " by " +
                    widgetName(*parent) + " " +
                    geometryText(QRect(parent->mapTo(&root, QPoint(0, 0)), parent->size())));
        if (const QRect box = drawn & area; !box.isEmpty())
            shown.push_back({&widget, box, run.text});
    }
    const QAbstractScrollArea* scrolling = scrollAreaOf(widget);
    const QRect childFixed =
        scrolling ? freedAlongScrolling(fixed & whole, *scrolling) : fixed & whole;
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(&widget))
            collectShownText(*child, root, area, childFixed, shown, problems);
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

// Text of one widget drawn over text of another, anywhere in `root`, and text a parent cuts.
void checkShownText(const QWidget& root, std::vector<std::string>& problems) {
    std::vector<ShownText> shown;
    collectShownText(root, root, root.rect(), root.rect(), shown, problems);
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
    checkShownText(root, problems);
    const QWidget& window = *root.window();
    if (windowLimit.isValid() &&
        (window.width() > windowLimit.width() || window.height() > windowLimit.height()))
        problems.push_back("window larger than " + std::to_string(windowLimit.width()) + "x" +
                           std::to_string(windowLimit.height()) + ": " + widgetName(window) + " " +
                           geometryText(window.geometry()));
    return problems;
}

} // namespace testsupport
