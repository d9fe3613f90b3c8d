#pragma once

#include "app/core/ConnectionContext.h"
#include "app/core/PreservedPreferences.h"
#include "app/locations/LocationListEnvironment.h"
#include "app/locations/LocationPing.h"
#include "app/locations/LocationSearch.h"
#include "app/locations/SortDescriptor.h"
#include "app/locations/ZephBPC.h"
#include "platform/error/Error.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ContentUpdateDelegate;
class EventTracker;
class ZephControl;

// What the countries and cities list models share: their collaborators, the screen that shows
// their rows, the busy flag and ordering, and the main-queue plumbing of their observers and
// answers. Main thread only.
class LocationListModel {
public:
    using Environment = LocationListEnvironment;

    const std::shared_ptr<ZephBPC> zephBPC;
    const std::shared_ptr<ZephControl> zeph;
    const PreservedPreferences preference;
    const std::shared_ptr<EventTracker> eventTracker;
    // The screen; it clears this before it goes.
    ContentUpdateDelegate* delegate = nullptr;

    platform::Observable<bool> fetching{false};
    platform::Observable<SortDescriptors> sortDescriptors;
    platform::Observable<bool> enablePing;

    // The alerts the model and its screen show.
    const std::shared_ptr<LocationAlerts>& alerts() const { return alerts_; }

    // Connects to a row chosen in the list (screen Location, initiated by the user, interface
    // Search while the search field holds text, else List, with the already-connected check);
    // the answer's alert (handleConnectResult's) follows on the main queue.
    void connectToRow(ZephBPC::ServerPtr server, ConnectVia connectVia, bool searching) const;

protected:
    LocationListModel(std::shared_ptr<ZephControl> zeph, std::shared_ptr<ZephBPC> zephBPC,
                      PreservedPreferences preference, std::shared_ptr<EventTracker> eventTracker,
                      Environment environment);
    ~LocationListModel() = default;

    // enablePing from the setting; `withPing` when it is on, else `withoutPing`.
    void refreshSortDescriptors(const SortDescriptors& withPing,
                                const SortDescriptors& withoutPing);
    // Observes each notification on the main executor while the model lives.
    template <class Model>
    void observe(std::weak_ptr<Model> model,
                 std::initializer_list<
                     std::pair<const char*, void (*)(Model&, const platform::Notification&)>>
                     handlers);
    // The connect's alert, on the main queue.
    void postConnectError(std::optional<platform::Error> error, ZephBPC::ServerPtr server,
                          ConnectVia connectVia, bool searching) const;
    void reloadContent() const;
    void reloadRow(const ZephBPC::ServerPtr& row) const;

    std::shared_ptr<platform::Executor> mainQueue_;
    std::shared_ptr<LocationAlerts> alerts_;
    platform::NotificationCenter* center_;
    LocationPing ping_;
    LocationSearch search_;
    // Raised by an account switch: answers of earlier loads and orderings are dropped.
    std::uint64_t generation_ = 0;
    std::vector<platform::ObserverToken> observers_;
};

template <class Model>
void LocationListModel::observe(
    std::weak_ptr<Model> model,
    std::initializer_list<std::pair<const char*, void (*)(Model&, const platform::Notification&)>>
        handlers) {
    for (const auto& entry : handlers)
        observers_.push_back(center_->addObserver(
            entry.first,
            [model, handler = entry.second](const platform::Notification& notification) {
                if (auto self = model.lock())
                    handler(*self, notification);
            },
            mainQueue_.get()));
}
