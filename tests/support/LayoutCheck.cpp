#include "tests/support/LayoutCheck.h"

#include "app/ui/main/screens/LayoutMarks.h"
#include "tests/support/WidgetNames.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>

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

} // namespace

std::vector<std::string> layoutProblems(const QWidget& root, QSize windowLimit) {
    std::vector<std::string> problems;
    if (const auto* label = qobject_cast<const QLabel*>(&root))
        checkLabel(*label, problems);
    checkChildren(root, root, problems);
    const QWidget& window = *root.window();
    if (windowLimit.isValid() &&
        (window.width() > windowLimit.width() || window.height() > windowLimit.height()))
        problems.push_back("window larger than " + std::to_string(windowLimit.width()) + "x" +
                           std::to_string(windowLimit.height()) + ": " + widgetName(window) + " " +
                           geometryText(window.geometry()));
    return problems;
}

} // namespace testsupport
