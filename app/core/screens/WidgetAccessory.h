#pragma once

#include "app/core/AlertContent.h"

#include <QPointer>
#include <QWidget>

// An alert's accessory view carrying a widget. The alert takes the widget when it is shown; a
// widget never shown goes with the accessory.
class WidgetAccessory final : public AlertAccessory {
public:
    explicit WidgetAccessory(QWidget* widget) : widget_(widget) {}
    ~WidgetAccessory() override {
        if (widget_ && !widget_->parent())
            delete widget_.data();
    }
    QWidget* widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
};
