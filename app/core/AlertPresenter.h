#pragma once

#include "app/core/AlertContent.h"
#include "app/core/WindowId.h"

#include <functional>
#include <memory>

// Shows alerts as sheets on a window: a window-modal dialog in the application, a recording fake
// in tests. Main thread only.
class AlertPresenter {
public:
    // Receives the answer: 1000 + the index of the pressed button, or the code the sheet was
    // ended with from outside.
    using Completion = std::function<void(int response)>;

    virtual ~AlertPresenter() = default;

    // Shows `alert` on `window` without running a modal loop of its own; `completion` (which may
    // be empty) runs once, when the sheet ends.
    virtual void beginSheet(const AlertContent& alert, WindowId window, Completion completion) = 0;

    // The installed presenter, or nullptr before the application (or a test) installs one.
    static std::shared_ptr<AlertPresenter> shared();
    static void install(std::shared_ptr<AlertPresenter> presenter);
};
