/*
 * Starts one lookup per given country, gathers the hits in a shared record and, once the last
 * lookup has answered, has the core framework order them before responding. The lookups may answer
 * on different threads, so the hits and the count of outstanding answers sit behind one mutex.
 * With a manager, control goes to the main executor before the ordering and again before the
 * response. The count relies on each lookup answering exactly once.
 */
#include "ZephBPC/api/CountrySlugExtensions.h"

#include "frameworks/ZephCore/LatencyOrdering.h"
#include "platform/dispatch/Executor.h"
#include "platform/log/Log.h"

#include <mutex>

namespace zephbpc {

namespace {

using Countries = std::vector<std::shared_ptr<zephcore::ZephCountry>>;

// Orders the countries and answers on the executor (at once where the ordering answers when
// there is none). An ordering without an answer leaves the countries as they were found.
void orderAndAnswer(Countries found, const std::shared_ptr<platform::Executor>& main,
                    ListResponse<zephcore::ZephCountry> response) {
    HostServices::current().latencyOrdering().orderCountries(
        found, [found, main, response = std::move(response)](std::optional<Countries> ordered,
                                                             std::optional<platform::Error>) {
            // An absent order falls back to `found`; a present but empty one is passed on as
            // empty.
            auto answer = [response, list = ordered ? std::move(*ordered) : found] {
                response(list, nullptr);
            };
            if (main)
                main->post(std::move(answer));
            else
                answer();
        });
}

} // namespace

void getOptimizedCountriesByCountrySlug(const Countries& countries,
                                        ListResponse<zephcore::ZephCountry> response) {
    auto manager = ZephBPCManager::shared();
    if (!manager) {
        for (std::size_t i = 0; i < countries.size(); ++i)
            platform::printLine(ZephBPCManager::notStartedMessage);
        orderAndAnswer({}, nullptr, std::move(response));
        return;
    }
    struct Collected {
        std::mutex mutex;
        Countries found;
        std::size_t pending = 0;
    };
    auto collected = std::make_shared<Collected>();
    // Set in full before the first lookup starts, since one that answers at once would otherwise
    // bring the count to zero early.
    collected->pending = countries.size();
    auto main = manager->mainExecutor();
    auto finish = [collected, main, response = std::move(response)] {
        Countries found;
        {
            std::lock_guard lock(collected->mutex);
            found = collected->found;
        }
        main->post(
            [found = std::move(found), main, response] { orderAndAnswer(found, main, response); });
    };
    // Without countries no lookup would ever reach `finish`.
    if (countries.empty())
        return finish();
    for (const auto& country : countries)
        manager->lookupCountryBySlug(country, [collected, finish](auto found) {
            bool last = false;
            {
                std::lock_guard lock(collected->mutex);
                if (found)
                    collected->found.push_back(std::move(found));
                // Decremented and tested under one lock, so a single callback sees zero: three
                // countries give 2, 1, 0.
                last = --collected->pending == 0;
            }
            // Called with the lock released, because `finish` takes the same non-recursive mutex.
            if (last)
                finish();
        });
}

} // namespace zephbpc
