/*
 * Asks the shared firewall manager for its state and carries the answer over to the main executor,
 * either to a caller's completion or to the prompt.
 */
#include "app/connection/HelperComunicator.h"

#include "app/connection/AutoDialPrompt.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/core/MainQueue.h"

void HelperComunicator::isAnyFirewallEnabled(bool previousSuccess,
                                             std::function<void(bool)> completion) {
    if (!previousSuccess) {
        completion(false);
        return;
    }
    FirewallManagerProtocol::shared()->isAnyFirewallEnabled(
        [completion = std::move(completion)](bool enabled) {
            // The helper may answer on any thread, so the completion is copied into a task for the
            // main executor.
            MainQueue::executor()->post([completion, enabled] { completion(enabled); });
        });
}

void HelperComunicator::afterFirewallCall(bool success) {
    if (!success)
        return;
    FirewallManagerProtocol::shared()->isAnyFirewallEnabled([](bool enabled) {
        MainQueue::executor()->post([enabled] {
            // The prompt is looked up when the task runs, so without one installed by then the
            // answer is dropped.
            if (auto prompt = AutoDialPrompt::installed())
                prompt->show(enabled);
        });
    });
}
