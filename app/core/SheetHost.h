#pragma once

#include "app/core/WindowId.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Knows the application's windows, in the order they were made, and the sheet attached to each:
// an alert (a panel) or another window shown as a sheet (the language sheet, the add-on dialog).
// Model code ends sheets through it; the screens attach them. Main thread only.
class SheetHost {
public:
    enum class SheetKind { Panel, Window };

    virtual ~SheetHost() = default;

    // The application's windows, first made first; the first one hosts the application's alerts.
    virtual std::vector<WindowId> windows() const = 0;
    // The kind of the sheet attached to `window`; nothing when it has none.
    virtual std::optional<SheetKind> attachedSheet(WindowId window) const = 0;
    // Ends the sheet attached to `window`, which answers `response`; nothing when it has none.
    virtual void endSheet(WindowId window, int response) = 0;
    // Runs `then` once the sheet attached to `window` has ended (at once when it has none), so
    // the next sheet can follow it: a window shows one sheet at a time.
    virtual void whenSheetEnds(WindowId window, std::function<void()> then) = 0;

    // The first of windows(), if there is one.
    std::optional<WindowId> firstWindow() const;
    // Where an alert shown without a window of its own opens: over the asking window while one of
    // windows() is asking, else over the first window.
    std::optional<WindowId> alertWindow() const;

    // The window whose user asked for what runs now, while an AskingWindow for it lives.
    static std::optional<WindowId> askingWindow();

    // Marks `window` as asking for as long as it lives: a screen around the work of one of its
    // controls, the alert frame around an alert's handler (alerts that follow an answer open over
    // the same window). Scopes nest. Main thread only.
    class AskingWindow {
    public:
        explicit AskingWindow(WindowId window);
        ~AskingWindow();
        AskingWindow(const AskingWindow&) = delete;
        AskingWindow& operator=(const AskingWindow&) = delete;

    private:
        std::optional<WindowId> previous_;
    };

    // The installed host, or nullptr before the application (or a test) installs one.
    static std::shared_ptr<SheetHost> shared();
    static void install(std::shared_ptr<SheetHost> host);
};
