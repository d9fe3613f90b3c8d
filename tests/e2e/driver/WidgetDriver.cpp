#include "tests/e2e/driver/WidgetDriver.h"

#include "tests/support/ContrastCheck.h"
#include "tests/support/LayoutCheck.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

bool isNamed(const QWidget* widget, const QString& name) {
    return widget->accessibleName() == name || widget->objectName() == name;
}

QString textOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    return {};
}

// The texts a control shows: its own and its labels' and buttons' (a list row's name, ...).
QStringList textsOf(const QWidget* widget) {
    QStringList texts;
    if (const QString own = textOf(widget); !own.isEmpty())
        texts << own;
    for (const QWidget* child : widget->findChildren<QWidget*>())
        if (child->isVisible() &&
            (qobject_cast<const QLabel*>(child) || qobject_cast<const QAbstractButton*>(child)))
            if (const QString text = textOf(child); !text.isEmpty())
                texts << text;
    return texts;
}

// Where a click on the control lands: its centre, or, for a radio button or check box (which
// take clicks on their indicator and text only), the middle of that area.
QPoint clickPoint(QWidget* widget) {
    const bool radio = qobject_cast<QRadioButton*>(widget) != nullptr;
    if (!radio && !qobject_cast<QCheckBox*>(widget))
        return widget->rect().center();
    QStyleOptionButton option;
    option.initFrom(widget);
    option.text = static_cast<QAbstractButton*>(widget)->text();
    return widget->style()
        ->subElementRect(radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect,
                         &option, widget)
        .center();
}

// Whether a widget named `name` holds `widget`.
bool isInside(const QWidget* widget, const QString& name) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (isNamed(w, name))
            return true;
    return false;
}

// Whether all of `widget` can be seen without scrolling: no scrolled area or window edge cuts it,
// and it lies on the screen's free area.
bool wholeInView(const QWidget* widget) {
    const QRect whole(widget->mapToGlobal(QPoint()), widget->size());
    QRect shown = whole;
    for (const QWidget* w = widget->parentWidget(); w;
         w = w->isWindow() ? nullptr : w->parentWidget())
        shown &= QRect(w->mapToGlobal(QPoint()), w->size());
    const QScreen* screen = widget->screen();
    return shown == whole && screen && screen->availableGeometry().contains(whole);
}

// A list row's text: what it displays, or else what it says to assistive technology.
QString rowText(const QAbstractItemModel& model, const QModelIndex& index) {
    const QString shown = model.data(index).toString();
    return shown.isEmpty() ? model.data(index, Qt::AccessibleTextRole).toString() : shown;
}

QJsonObject rectJson(const QRect& rect) {
    return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

QJsonObject failure(const QString& error) {
    return {{"ok", false}, {"error", error}};
}

// Runs `action` on the widget on the next turn of the event loop, if it still exists then.
template <typename Action> void later(QWidget* widget, Action action) {
    QTimer::singleShot(0, qApp, [target = QPointer<QWidget>(widget), action] {
        if (target)
            action(target.data());
    });
}

// Clicks the entry of the open menu where it shows, which also closes the menu.
void clickEntry(QMenu* menu, QAction* entry) {
    later(menu, [entry = QPointer<QAction>(entry)](QWidget* w) {
        auto* open = static_cast<QMenu*>(w);
        if (entry)
            QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(entry).center());
    });
}

// A key with its modifiers, written as a key sequence is ("Return", "Down", "Ctrl+,").
std::optional<QKeyCombination> keyNamed(const QString& name) {
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return std::nullopt;
    return sequence[0];
}

// Windows in the order they would stack: plain windows first (the active one last), dialogs and
// sheets above them, pop-ups on top.
int layerOf(const QWidget* window) {
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
        return 3;
    case Qt::Dialog:
    case Qt::Sheet:
        return 2;
    default:
        return window->isActiveWindow() ? 1 : 0;
    }
}

QList<QWidget*> visibleWindows() {
    QList<QWidget*> result;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !widget->isMinimized())
            result.append(widget);
    std::stable_sort(result.begin(), result.end(),
                     [](QWidget* a, QWidget* b) { return layerOf(a) < layerOf(b); });
    return result;
}

} // namespace

WidgetDriver::WidgetDriver(QObject* parent) : QObject(parent) {}

bool WidgetDriver::registerOnSessionBus() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.registerObject(QStringLiteral("/Driver"), this,
                            QDBusConnection::ExportScriptableSlots))
        return false;
    // A relaunched program starts while the old one still holds the name: it waits in the
    // bus's queue and takes the name over when the old one ends.
    const auto reply = bus.interface()->registerService(
        QStringLiteral("com.velmora.E2EDriver"), QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && (reply.value() == QDBusConnectionInterface::ServiceRegistered ||
                               reply.value() == QDBusConnectionInterface::ServiceQueued);
}

QString WidgetDriver::Call(const QString& request) {
    const auto document = QJsonDocument::fromJson(request.toUtf8());
    const QJsonObject reply = document.isObject() ? handle(document.object())
                                                  : failure("the request is not a JSON object");
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QJsonObject WidgetDriver::handle(const QJsonObject& request) {
    const QString op = request.value("op").toString();
    const QString name = request.value("name").toString();
    if (op == "describe")
        return describe(name, request.value("within").toString());
    if (op == "screenshot")
        return screenshot(request.value("path").toString(), request.value("window").toString());
    if (op == "widgets")
        return namedWidgets();
    if (op == "windows")
        return windows();
    if (op == "items")
        return items(name);
    if (op == "pid")
        return {{"ok", true}, {"pid", QCoreApplication::applicationPid()}};
    if (op == "clipboard")
        return {{"ok", true}, {"text", QApplication::clipboard()->text()}};
    if (op == "trigger") { // a menu action by its text, wherever it is
        const QString text = request.value("text").toString();
        for (QAction* action : qApp->findChildren<QAction*>())
            if (action->text() == text && action->isEnabled()) {
                QTimer::singleShot(0, action, [action] { action->trigger(); });
                return {{"ok", true}};
            }
        for (QWidget* widget : QApplication::allWidgets())
            for (QAction* action : widget->actions())
                if (action->text() == text && action->isEnabled()) {
                    // In an open menu it is clicked, which also closes the menu.
                    auto* menu = qobject_cast<QMenu*>(widget);
                    if (menu && menu->isVisible())
                        clickEntry(menu, action);
                    else
                        QTimer::singleShot(0, action, [action] { action->trigger(); });
                    return {{"ok", true}};
                }
        return failure("no enabled action \"" + text + "\"");
    }

    // Actions take the one shown control so named, or, with "showing", the one so named that
    // shows that text (itself or in a label or button inside it).
    QString error;
    QWidget* widget = visibleWidget(name, request.value("showing").toString(), error,
                                    request.value("within").toString());
    if (!widget)
        return failure(error);
    if (op == "move") { // the control's window, its frame to x, y, as a user drags it
        const QPoint to(request.value("x").toInt(), request.value("y").toInt());
        later(widget->window(), [to](QWidget* w) { w->move(to); });
        return {{"ok", true}};
    }
    if (op == "close") { // the control's window, as its title bar's close button would
        later(widget->window(), [](QWidget* w) { w->close(); });
        return {{"ok", true}};
    }
    if (!widget->isEnabled())
        return failure("\"" + name + "\" is disabled");
    if (op == "click") {
        later(widget, [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, clickPoint(w)); });
        return {{"ok", true}};
    }
    if (op == "type") { // replaces the field's text, key by key
        const QString text = request.value("text").toString();
        later(widget, [text](QWidget* w) {
            w->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w, Qt::Key_Delete);
            QTest::keyClicks(w, text);
        });
        return {{"ok", true}};
    }
    if (op == "key") {
        const auto key = keyNamed(request.value("key").toString());
        if (!key)
            return failure("unknown key \"" + request.value("key").toString() + "\"");
        later(widget, [key = *key](QWidget* w) {
            // Typed into the control's window, made the active one as a click into it would;
            // without a window manager nothing else activates it.
            w->window()->activateWindow();
            QApplication::setActiveWindow(w->window());
            w->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(w, key.key(), key.keyboardModifiers());
        });
        return {{"ok", true}};
    }
    if (op == "choose") { // a pop-up's entry, reached with the arrow keys; a tab bar's tab, clicked
        const QString text = request.value("text").toString();
        if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            for (int index = 0; index < bar->count(); ++index)
                if (bar->tabText(index) == text) {
                    later(bar, [index](QWidget* w) {
                        auto* tabs = static_cast<QTabBar*>(w);
                        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
                    });
                    return {{"ok", true}};
                }
            return failure("\"" + name + "\" has no tab \"" + text + "\"");
        }
        auto* combo = qobject_cast<QComboBox*>(widget);
        if (!combo)
            return failure("\"" + name + "\" is not a pop-up");
        const int target = combo->findText(text);
        if (target < 0)
            return failure("\"" + name + "\" offers no \"" + text + "\"");
        later(combo, [target](QWidget* w) {
            auto* box = static_cast<QComboBox*>(w);
            box->setFocus(Qt::OtherFocusReason);
            for (int guard = box->count(); box->currentIndex() != target && guard > 0; --guard)
                QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        });
        return {{"ok", true}};
    }
    if (op == "clickRow") { // clicks the row at "row" (from 0) of a list
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        const int row = request.value("row").toInt(-1);
        if (!view || !view->model())
            return failure("\"" + name + "\" is not a list");
        if (row < 0 || row >= view->model()->rowCount())
            return failure("\"" + name + "\" has no row " + QString::number(row));
        later(view, [index = QPersistentModelIndex(view->model()->index(row, 0))](QWidget* w) {
            auto* list = static_cast<QAbstractItemView*>(w);
            if (!index.isValid())
                return;
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(index).center());
        });
        return {{"ok", true}};
    }
    if (op == "activateItem") { // clicks, then double-clicks, the first row whose text holds `text`
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (!view || !view->model())
            return failure("\"" + name + "\" is not a list");
        const QString text = request.value("text").toString();
        const auto* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (!rowText(*model, index).contains(text))
                continue;
            later(view, [index = QPersistentModelIndex(index)](QWidget* w) {
                auto* list = static_cast<QAbstractItemView*>(w);
                if (!index.isValid())
                    return;
                list->scrollTo(index);
                const QPoint at = list->visualRect(index).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            });
            return {{"ok", true}};
        }
        return failure("\"" + name + "\" has no row holding \"" + text + "\"");
    }
    if (op == "chooseEntry") { // a shown menu's entry, clicked where it shows
        auto* menu = qobject_cast<QMenu*>(widget);
        const QString text = request.value("text").toString();
        if (!menu)
            return failure("\"" + name + "\" is not a menu");
        for (QAction* action : menu->actions())
            if (action->text() == text && action->isEnabled() && action->isVisible()) {
                clickEntry(menu, action);
                return {{"ok", true}};
            }
        return failure("\"" + name + "\" has no enabled entry \"" + text + "\"");
    }
    return failure("unknown op \"" + op + "\"");
}

QWidget* WidgetDriver::visibleWidget(const QString& name, const QString& text, QString& error,
                                     const QString& within) const {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->isVisible() && isNamed(widget, name) &&
            (text.isEmpty() || textsOf(widget).contains(text)) &&
            (within.isEmpty() || isInside(widget, within)))
            found.append(widget);
    if (found.size() == 1)
        return found.front();
    const QString what = "\"" + name + "\"" + (text.isEmpty() ? "" : " showing \"" + text + "\"") +
                         (within.isEmpty() ? "" : " within \"" + within + "\"");
    error = found.isEmpty() ? "no visible control " + what
                            : QString::number(found.size()) + " visible controls " + what;
    return nullptr;
}

QJsonObject WidgetDriver::describe(const QString& name, const QString& within) const {
    QJsonArray matches;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->isVisible() || !isNamed(widget, name) ||
            (!within.isEmpty() && !isInside(widget, within)))
            continue;
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        QStringList entries, shortcuts; // a menu's, and the shortcuts it shows beside them
        if (const auto* menu = qobject_cast<const QMenu*>(widget))
            for (const QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator()) {
                    entries << action->text();
                    shortcuts << action->shortcut().toString(QKeySequence::NativeText);
                }
        matches.append(QJsonObject{
            {"entries", QJsonArray::fromStringList(entries)},
            {"shortcuts", QJsonArray::fromStringList(shortcuts)},
            {"class", widget->metaObject()->className()},
            {"objectName", widget->objectName()},
            {"accessibleName", widget->accessibleName()},
            {"enabled", widget->isEnabled()},
            {"text", textOf(widget)},
            {"texts", QJsonArray::fromStringList(textsOf(widget))},
            {"checked", button && button->isChecked()},
            // A control waiting for its change to take effect, for one that says so.
            {"pending", widget->property("pending").toBool()},
            {"toolTip", widget->toolTip()},
            {"window", widget->window()->objectName()},
            {"inView", wholeInView(widget)},
            // A web page's title, for a view that has one.
            {"title", widget->property("title").toString()},
        });
    }
    return {{"ok", true}, {"visible", matches}};
}

QJsonObject WidgetDriver::screenshot(const QString& path, const QString& windowName) const {
    // One window with its sheets and pop-ups, or every shown window.
    auto windowsShown = visibleWindows();
    if (!windowName.isEmpty())
        windowsShown.removeIf([&](QWidget* window) {
            for (QWidget* w = window; w;
                 w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
                if (w->objectName() == windowName)
                    return false;
            return true;
        });
    if (windowsShown.isEmpty())
        return failure("no window is shown");
    QRect area;
    for (const QWidget* window : windowsShown)
        area |= window->frameGeometry();
    const qreal scale = windowsShown.front()->devicePixelRatioF();
    QImage image((area.size() * scale).expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&image);
    // Each window pictured is checked as the screen tests check theirs: overlaps, text over
    // text, cut text, a window larger than the screen's free area, faint text and indicators.
    QJsonArray problems;
    for (QWidget* window : windowsShown) {
        const QPixmap picture = window->grab();
        painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), picture);
        const QScreen* screen = window->screen();
        auto found = testsupport::layoutProblems(
            *window, screen ? screen->availableGeometry().size() : QSize());
        const auto faint = testsupport::contrastProblems(*window, picture.toImage());
        found.insert(found.end(), faint.begin(), faint.end());
        const QString name = window->objectName().isEmpty()
                                 ? QString::fromLatin1(window->metaObject()->className())
                                 : window->objectName();
        for (const auto& problem : found)
            problems.append(name + ": " + QString::fromStdString(problem));
    }
    painter.end();
    if (!image.save(path, "PNG"))
        return failure("could not write " + path);
    // An animation of the windows that has yet to end (a looping one aside, and one paused while
    // its window cannot be seen counts as not ended).
    bool animating = false;
    for (const QWidget* window : windowsShown)
        for (const auto* animation : window->findChildren<QAbstractAnimation*>())
            animating = animating || (animation->state() != QAbstractAnimation::Stopped &&
                                      animation->loopCount() != -1);
    return {{"ok", true},
            {"width", image.width()},
            {"height", image.height()},
            {"animating", animating},
            {"problems", problems}};
}

QJsonObject WidgetDriver::namedWidgets() const {
    QJsonArray list;
    for (QWidget* window : visibleWindows())
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (widget->isVisible() &&
                (!widget->accessibleName().isEmpty() || !widget->objectName().isEmpty()))
                list.append(QJsonObject{{"window", window->objectName()},
                                        {"class", widget->metaObject()->className()},
                                        {"objectName", widget->objectName()},
                                        {"accessibleName", widget->accessibleName()},
                                        {"text", textOf(widget)}});
    return {{"ok", true}, {"widgets", list}};
}

QJsonObject WidgetDriver::windows() const {
    QJsonArray list;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->objectName().isEmpty() || window->isVisible())
            list.append(
                QJsonObject{{"class", window->metaObject()->className()},
                            {"objectName", window->objectName()},
                            {"title", window->windowTitle()},
                            {"visible", window->isVisible()},
                            {"minimized", window->isMinimized()},
                            {"width", window->width()},
                            {"height", window->height()},
                            // With the window manager's frame, and the screen's room.
                            {"frame", rectJson(window->frameGeometry())},
                            {"geometry", rectJson(window->geometry())},
                            {"available", rectJson(window->screen()->availableGeometry())}});
    return {{"ok", true}, {"windows", list}};
}

QJsonObject WidgetDriver::items(const QString& name) const {
    QString error;
    auto* view = qobject_cast<QAbstractItemView*>(visibleWidget(name, {}, error, {}));
    if (!view || !view->model())
        return failure(error.isEmpty() ? "\"" + name + "\" is not a list" : error);
    QJsonArray rows;
    const auto* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(rowText(*model, model->index(row, 0)));
    return {{"ok", true}, {"items", rows}};
}
