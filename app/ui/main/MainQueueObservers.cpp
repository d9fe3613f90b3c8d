/*
 * Wraps each handler so that it runs on the main queue whichever thread posts the notice. The
 * wrapper does not capture this: it holds the queue, the shared handler and a weak life flag,
 * which a queued call tests first.
 */
#include "app/ui/main/MainQueueObservers.h"

#include "app/core/MainQueue.h"
#include "platform/dispatch/Executor.h"

MainQueueObservers::MainQueueObservers(platform::NotificationCenter& center)
    : center_(center), mainQueue_(MainQueue::executor()) {}

MainQueueObservers::~MainQueueObservers() = default;

void MainQueueObservers::add(const std::string& name, platform::NotificationHandler handler) {
    auto shared = std::make_shared<platform::NotificationHandler>(std::move(handler));
    tokens_.push_back(center_.addObserver(
        name, [queue = mainQueue_, alive = std::weak_ptr<bool>(alive_),
               shared](const platform::Notification& notification) {
            if (queue->isCurrent()) {
                (*shared)(notification);
                return;
            }
            // The notice is captured by copy, as the reference is good only during the poster's
            // call.
            queue->post([alive, shared, notification] {
                if (alive.lock())
                    (*shared)(notification);
            });
        }));
}
