#pragma once

#include "frameworks/ZephCore/LatencySource.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "platform/error/Error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zephcore {

// Orders countries or cities by the latency of their data centres.
//
// Each data centre of each given object is measured through the LatencySource (several at a
// time). An object's latency is the lowest of its data centres' latencies; it is 0 when none
// could be measured (a measured latency is at least 1 ms). The answer holds one new object per
// given object, equal to it but for `latency` and its data centres' `latency` (0 where not
// measured): measured ones first, lowest latency first; then the unmeasured ones. Objects with
// equal latencies, and the unmeasured ones, keep the order in which they were given. The given
// objects are not changed.
//
// The response is called exactly once, always with a list and no error, on a worker thread
// of the ordering.
class LatencyOrdering {
public:
    using CountriesResponse =
        std::function<void(std::optional<std::vector<std::shared_ptr<ZephCountry>>> countries,
                           std::optional<platform::Error> error)>;
    using CitiesResponse =
        std::function<void(std::optional<std::vector<std::shared_ptr<ZephCity>>> cities,
                           std::optional<platform::Error> error)>;

    explicit LatencyOrdering(std::shared_ptr<LatencySource> source,
                             std::size_t maxParallelProbes = 16);

    // Replaces the source for the orderings started from now on.
    void setSource(std::shared_ptr<LatencySource> source);

    void orderCountries(const std::vector<std::shared_ptr<ZephCountry>>& countries,
                        CountriesResponse response);
    void orderCities(const std::vector<std::shared_ptr<ZephCity>>& cities, CitiesResponse response);

    // The ordering of the process, measuring by TCP connection on port 443 until another source
    // is set (the simulated VPN engine sets its own).
    static LatencyOrdering& shared();

private:
    template <class T, class Response>
    void start(const std::vector<std::shared_ptr<T>>& objects,
               std::vector<std::shared_ptr<ZephDatacenters>> T::*dataCenters, Response response);

    std::mutex mutex_;
    std::shared_ptr<LatencySource> source_;
    const std::size_t maxParallelProbes_;
};

// The countries or cities ordered by LatencyOrdering::shared().
void getOptimizedCountries(const std::vector<std::shared_ptr<ZephCountry>>& countries,
                           LatencyOrdering::CountriesResponse response);
void getOptimizedCities(const std::vector<std::shared_ptr<ZephCity>>& cities,
                        LatencyOrdering::CitiesResponse response);

} // namespace zephcore
