/*
 * Puts a new rating form on the shared host's first window as a sheet and runs `ended` when the
 * sheet finishes, whatever its result.
 */
#include "app/cloud/screens/ConnectionRatingSheetPresenter.h"

#include "app/account/screens/AccountSheet.h"
#include "app/cloud/screens/ConnectionRating.h"
#include "app/core/screens/QtSheetHost.h"

bool ConnectionRatingSheetPresenter::show(std::function<void()> ended) {
    const auto host = QtSheetHost::shared();
    const auto first = host ? host->firstWindow() : std::nullopt;
    QWidget* window = first ? host->window(*first) : nullptr;
    // Without a window no form is made and `ended` never runs.
    if (!window)
        return false;
    auto* form = new ConnectionRating;
    presentSheet(
        window, form,
        [ended = std::move(ended)](int) {
            if (ended)
                ended();
        },
        [form] { form->cancelButtonClicked(); });
    return true;
}
