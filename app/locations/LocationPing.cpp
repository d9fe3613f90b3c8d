/*
 * Runs a latency ordering for countries or cities and hands the rows back in the order it
 * answered. Both entry points first build the answer handler, which reads the recommended server
 * and starts the timer, then send converted rows to the ordering. The answer moves to the main
 * queue, passes through the bridge and gets the unanswered rows appended before the completion
 * runs.
 */
#include "app/locations/LocationPing.h"

#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "frameworks/ZephCore/LatencyOrdering.h"
#include "platform/dispatch/Executor.h"

#include <unordered_set>

namespace {

// The answered rows, then the rest of `rows` in their order, marked not measured.
ZephBPC::Servers withUnanswered(ZephBPC::Servers answered, const ZephBPC::Servers& rows) {
    // Rows are matched by object address, not by id. With rows A, B, C and answers C, A, the
    // result is C, A, B, and only B has its latency reset here.
    const std::unordered_set<const ZephBPC::Server*> seen = [&] {
        std::unordered_set<const ZephBPC::Server*> set;
        for (const auto& row : answered)
            set.insert(row.get());
        return set;
    }();
    for (const auto& row : rows) {
        if (!row || seen.contains(row.get()))
            continue;
        row->latency = ZephBPC::Server::noLatency;
        answered.push_back(row);
    }
    return answered;
}

} // namespace

LocationPing::LocationPing(std::shared_ptr<ZephBPC> zephBPC,
                           std::shared_ptr<platform::Executor> mainQueue,
                           zephcore::LatencyOrdering* ordering)
    : zephBPC_(std::move(zephBPC)), mainQueue_(std::move(mainQueue)),
      ordering_(ordering ? ordering : &zephcore::LatencyOrdering::shared()) {}

ZephBPC::ServerPtr LocationPing::begin() const {
    auto recommended = zephBPC_->appPreference->recommendedServer();
    zephBPC_->eventTracker->tracker->startTimer(
        std::string(EventTracker::name(EventTracker::Event::pingTime)));
    return recommended;
}

template <class Ordered>
auto LocationPing::answerHandler(const ZephBPC::Servers& rows, Completion completion) const {
    // Captures the shared pointers and values, not this, so an answer can arrive after the
    // LocationPing is gone. begin() runs while the handler is built, so the recommended server is
    // the one from before the ordering.
    return [bridge = zephBPC_, queue = mainQueue_, rows, recommended = begin(),
            completion =
                std::move(completion)](std::optional<std::vector<std::shared_ptr<Ordered>>> ordered,
                                       std::optional<platform::Error>) mutable {
        queue->post([bridge, rows = std::move(rows), recommended, ordered = std::move(ordered),
                     completion = std::move(completion)] {
            bridge->applyPingResults(ordered, rows, recommended, [&](ZephBPC::Servers answered) {
                completion(withUnanswered(std::move(answered), rows));
            });
        });
    };
}

void LocationPing::pingCountries(const ZephBPC::Servers& rows, Completion completion) const {
    // A separate statement starts the timer before the rows are converted; as two arguments of one
    // call, their order would not be fixed.
    auto handler = answerHandler<zephcore::ZephCountry>(rows, std::move(completion));
    ordering_->orderCountries(ZephBPC::makeZephCountries(rows), std::move(handler));
}

void LocationPing::pingCities(const ZephBPC::Servers& rows, Completion completion) const {
    auto handler = answerHandler<zephcore::ZephCity>(rows, std::move(completion));
    ordering_->orderCities(ZephBPC::makeZephCities(rows), std::move(handler));
}
