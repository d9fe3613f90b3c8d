#pragma once

#include "app/core/SheetHost.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QDialog;

// The application's windows and their sheets. Windows are added as they are made (the first
// window first) and leave the list when they are destroyed; a sheet is a window-modal dialog
// attached to its window until it finishes. Main thread only.
class QtSheetHost final : public SheetHost {
public:
    // Makes one and installs it as the application's SheetHost.
    static std::shared_ptr<QtSheetHost> installForApplication();
    // The installed one, when it is a QtSheetHost.
    static std::shared_ptr<QtSheetHost> shared();

    static WindowId idOf(const QWidget* window) {
        return WindowId{reinterpret_cast<std::uintptr_t>(window)};
    }

    void addWindow(QWidget* window);
    QWidget* window(WindowId id) const;
    // Attaches `sheet` to `window` until the sheet finishes; `kind` tells an alert (panel) from
    // another window shown as a sheet.
    void attachSheet(QWidget* window, QDialog* sheet, SheetKind kind);
    QDialog* sheet(WindowId window) const;

    std::vector<WindowId> windows() const override;
    std::optional<SheetKind> attachedSheet(WindowId window) const override;
    void endSheet(WindowId window, int response) override;
    // `then` runs from the event loop after the sheet has finished.
    void whenSheetEnds(WindowId window, std::function<void()> then) override;

private:
    struct Sheet {
        QPointer<QDialog> dialog;
        SheetKind kind;
    };
    std::vector<QPointer<QWidget>> windows_;
    std::map<WindowId, Sheet> sheets_;
};
