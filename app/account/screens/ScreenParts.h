#pragma once

#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QWidget;

// Pieces the account screens share.
namespace screenparts {

// The localised text of a string-table key.
QString text(const char* key);

// A bold title, `scale` times the normal size.
QLabel* makeTitle(QWidget* parent, const QString& title, double scale);
// A wrapping label hidden while `message` is none; its text colour is the theme's "Error".
[[nodiscard]] platform::Observation
bindErrorLabel(QLabel* label, platform::Observable<std::optional<std::string>>& message);
// A thin busy bar (hidden until shown).
QWidget* makeBusyBar(QWidget* parent, const char* objectName);

// Observes `name` on the default centre, delivered on the main executor while `screen` lives.
template <class Screen>
[[nodiscard]] platform::ObserverToken observeOnMain(const char* name, Screen* screen,
                                                    void (Screen::*handler)());

platform::ObserverToken observeOnMain(const char* name, std::function<void()> handler);

template <class Screen>
platform::ObserverToken observeOnMain(const char* name, Screen* screen, void (Screen::*handler)()) {
    QPointer<Screen> self(screen);
    return observeOnMain(name, [self, handler] {
        if (self)
            (self->*handler)();
    });
}

} // namespace screenparts
