/*
 * Stands in for real alerts and sheets by keeping them in lists that a test answers by hand. An
 * alert stays in the list after its answer, and counts as attached to its window only while it has
 * no response; other sheets sit in a map, one per window, until ended. Answering either kind runs
 * its handler first and then the actions waiting for that window.
 */
#include "app/core/RecordingAlertPresenter.h"

#include "app/core/MainQueue.h"

#include <stdexcept>

std::shared_ptr<RecordingAlertPresenter> RecordingAlertPresenter::installForTesting() {
    auto presenter = std::make_shared<RecordingAlertPresenter>();
    AlertPresenter::install(presenter);
    SheetHost::install(presenter);
    return presenter;
}

void RecordingAlertPresenter::beginSheet(const AlertContent& alert, WindowId window,
                                         Completion completion) {
    presented.push_back({alert, window, std::move(completion), std::nullopt,
                         MainQueue::executor()->isCurrent()});
}

void RecordingAlertPresenter::press(int response) {
    for (std::size_t i = presented.size(); i-- > 0;)
        if (!presented[i].response)
            return press(i, response);
    throw std::logic_error("no alert is shown");
}

void RecordingAlertPresenter::press(std::size_t index, int response) {
    auto& shown = presented.at(index);
    if (shown.response)
        throw std::logic_error("the alert was already answered");
    shown.response = response;
    // Copied before the handler runs: a new alert grows the list, which can move its elements and
    // leave the reference dangling.
    const WindowId window = shown.window;
    if (auto completion = shown.completion) // the handler may show the next alert
        completion(response);
    runWaiting(window);
}

void RecordingAlertPresenter::attachWindowSheet(WindowId window, Completion completion) {
    windowSheets_[window] = std::move(completion);
}

std::optional<SheetHost::SheetKind> RecordingAlertPresenter::attachedSheet(WindowId window) const {
    // Unanswered alerts come before a window sheet, so endSheet and this method agree on which one
    // ends first.
    for (auto it = presented.rbegin(); it != presented.rend(); ++it)
        if (it->window == window && !it->response)
            return SheetKind::Panel;
    if (windowSheets_.count(window))
        return SheetKind::Window;
    return std::nullopt;
}

void RecordingAlertPresenter::endSheet(WindowId window, int response) {
    for (std::size_t i = presented.size(); i-- > 0;)
        if (presented[i].window == window && !presented[i].response)
            return press(i, response);
    if (auto it = windowSheets_.find(window); it != windowSheets_.end()) {
        // Taken out of the map before the call, so the handler finds the sheet gone and can attach
        // another.
        auto completion = std::move(it->second);
        windowSheets_.erase(it);
        if (completion)
            completion(response);
        runWaiting(window);
    }
}

void RecordingAlertPresenter::whenSheetEnds(WindowId window, std::function<void()> then) {
    if (attachedSheet(window))
        waiting_.emplace(window, std::move(then));
    else
        then();
}

void RecordingAlertPresenter::runWaiting(WindowId window) {
    // The handler may have shown a new sheet, or an older alert may still be open; the actions
    // then wait for that one.
    if (attachedSheet(window))
        return;
    auto [first, last] = waiting_.equal_range(window);
    std::vector<std::function<void()>> due;
    for (auto it = first; it != last; ++it)
        due.push_back(std::move(it->second));
    // Removed before any action runs, so an action that waits again is queued anew and not erased
    // here.
    waiting_.erase(first, last);
    for (auto& then : due)
        then();
}
