#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QWidget;

// Drives the running application's widgets for the end-to-end tests, as a user would: finds a
// control by its accessible name (or object name), clicks it, types into it, picks from it, and
// takes pictures of the windows, checking each window pictured as the screen tests check theirs
// (tests/support/LayoutCheck.h, ContrastCheck.h), here where its widgets are. Served on the session bus as "com.velmora.E2EDriver" at
// "/Driver" with one method, Call(request) -> reply, both JSON texts: {"op": ..., ...} and
// {"ok": bool, "error": text, ...}. Actions run on the next turn of the event loop after their
// reply, so a control that opens a modal loop does not hold up the caller; queries answer at once.
class WidgetDriver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.E2EDriver")

public:
    explicit WidgetDriver(QObject* parent = nullptr);

    // Claims the bus name and registers the object; false when the session bus refuses.
    bool registerOnSessionBus();

public slots:
    Q_SCRIPTABLE QString Call(const QString& request);

private:
    QJsonObject handle(const QJsonObject& request);
    QJsonObject describe(const QString& name, const QString& within) const;
    QJsonObject screenshot(const QString& path, const QString& windowName) const;
    QJsonObject namedWidgets() const;
    QJsonObject windows() const;
    QJsonObject items(const QString& name) const;
    // The one visible widget named `name` (and showing `text`, and inside a widget named
    // `within`, unless empty), or an error in `error`.
    QWidget* visibleWidget(const QString& name, const QString& text, QString& error,
                           const QString& within) const;
};
