#pragma once

#include "app/core/AlertPresenter.h"
#include "app/core/SheetHost.h"

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// Alerts and sheets for tests: records every alert shown, with its window and whether it was
// shown on the main executor, and lets the test press an answer. It is the SheetHost too: its windows are `windows` (one window, 1, unless the
// test sets others); an alert not yet answered is the panel attached to its window, and a test
// can attach other sheets. Install it with installForTesting().
class RecordingAlertPresenter final : public AlertPresenter, public SheetHost {
public:
    struct Presented {
        AlertContent alert;
        WindowId window;
        Completion completion;
        std::optional<int> response; // set once answered
        bool onMainExecutor = false; // shown from a task of the main executor (or its thread)
    };

    std::vector<WindowId> windowList{WindowId{1}};
    std::vector<Presented> presented;

    // Makes one and installs it as both AlertPresenter and SheetHost.
    static std::shared_ptr<RecordingAlertPresenter> installForTesting();

    // Presses the button answering `response` on the last alert still shown (or on presented[i]),
    // ending it; runs its handler.
    void press(int response);
    void press(std::size_t index, int response);
    // The last alert shown. A test that meets none fails here, rather than reading before the
    // list.
    const Presented& last() const {
        if (presented.empty())
            throw std::logic_error("no alert was shown");
        return presented.back();
    }
    // A sheet that is not an alert, on `window`, answered through `completion` when ended.
    void attachWindowSheet(WindowId window, Completion completion);

    void beginSheet(const AlertContent& alert, WindowId window, Completion completion) override;
    std::vector<WindowId> windows() const override { return windowList; }
    std::optional<SheetKind> attachedSheet(WindowId window) const override;
    void endSheet(WindowId window, int response) override;
    void whenSheetEnds(WindowId window, std::function<void()> then) override;

private:
    void runWaiting(WindowId window);

    std::map<WindowId, Completion> windowSheets_;
    std::multimap<WindowId, std::function<void()>> waiting_;
};
