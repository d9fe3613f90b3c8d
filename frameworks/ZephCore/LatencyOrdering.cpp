#include "frameworks/ZephCore/LatencyOrdering.h"

#include "frameworks/ZephCore/TcpConnectLatencySource.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

namespace zephcore {

namespace {

using DataCenters = std::vector<std::shared_ptr<ZephDatacenters>>;

// Copies of the objects to answer with, made on the caller's thread: the object itself and its
// data centres, which get the measured latencies; everything else is shared with the original.
template <class T>
std::vector<std::shared_ptr<T>> answerCopies(const std::vector<std::shared_ptr<T>>& objects,
                                             DataCenters T::*dataCenters) {
    std::vector<std::shared_ptr<T>> copies;
    copies.reserve(objects.size());
    for (const auto& object : objects) {
        if (!object)
            continue;
        auto copy = std::make_shared<T>(*object);
        for (auto& dataCenter : (*copy).*dataCenters)
            if (dataCenter)
                dataCenter = std::make_shared<ZephDatacenters>(*dataCenter);
        copies.push_back(std::move(copy));
    }
    return copies;
}

// A measured latency (at least 1 ms), or 0 when the data centre could not be measured. A probe
// that throws counts as one that could not measure.
std::int64_t measured(LatencySource& source, const ZephDatacenters& dataCenter) {
    try {
        const auto latency = source.measure(dataCenter);
        if (!latency || *latency < 0)
            return 0;
        return std::max<std::int64_t>(*latency, 1);
    } catch (...) {
        return 0;
    }
}

// Measures every data centre, up to `parallel` at a time.
void measureAll(LatencySource& source, const std::vector<ZephDatacenters*>& dataCenters,
                std::size_t parallel) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < dataCenters.size(); i = next++)
            dataCenters[i]->latency = measured(source, *dataCenters[i]);
    };
    std::vector<std::jthread> workers;
    const std::size_t count = std::min(parallel, dataCenters.size());
    try {
        for (std::size_t i = 1; i < count; ++i)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones running share the work.
    }
    work();
}

template <class T>
void order(std::vector<std::shared_ptr<T>>& objects, DataCenters T::*dataCenters,
           LatencySource& source, std::size_t parallel) {
    std::vector<ZephDatacenters*> probes;
    for (const auto& object : objects)
        for (const auto& dataCenter : (*object).*dataCenters)
            if (dataCenter)
                probes.push_back(dataCenter.get());
    measureAll(source, probes, parallel);

    for (const auto& object : objects) {
        object->latency = 0;
        for (const auto& dataCenter : (*object).*dataCenters)
            if (dataCenter && dataCenter->latency > 0 &&
                (object->latency == 0 || dataCenter->latency < object->latency))
                object->latency = dataCenter->latency;
    }
    auto key = [](const std::shared_ptr<T>& object) {
        return object->latency > 0 ? object->latency : std::numeric_limits<std::int64_t>::max();
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

} // namespace

LatencyOrdering::LatencyOrdering(std::shared_ptr<LatencySource> source,
                                 std::size_t maxParallelProbes)
    : source_(std::move(source)), maxParallelProbes_(std::max<std::size_t>(maxParallelProbes, 1)) {}

void LatencyOrdering::setSource(std::shared_ptr<LatencySource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

template <class T, class Response>
void LatencyOrdering::start(const std::vector<std::shared_ptr<T>>& objects,
                            DataCenters T::*dataCenters, Response response) {
    auto copies = answerCopies(objects, dataCenters);
    std::shared_ptr<LatencySource> source;
    {
        std::lock_guard lock(mutex_);
        source = source_;
    }
    // The worker owns everything it touches, so it depends on nothing that may go away.
    auto job = std::make_shared<std::function<void()>>(
        [copies = std::move(copies), dataCenters, source = std::move(source),
         parallel = maxParallelProbes_, response = std::move(response)]() mutable {
            if (source)
                order(copies, dataCenters, *source, parallel);
            response(std::move(copies), std::nullopt);
        });
    try {
        std::thread([job] { (*job)(); }).detach();
    } catch (const std::system_error&) {
        (*job)(); // no thread to be had: answer all the same, here
    }
}

void LatencyOrdering::orderCountries(const std::vector<std::shared_ptr<ZephCountry>>& countries,
                                     CountriesResponse response) {
    start(countries, &ZephCountry::dataCenters, std::move(response));
}

void LatencyOrdering::orderCities(const std::vector<std::shared_ptr<ZephCity>>& cities,
                                  CitiesResponse response) {
    start(cities, &ZephCity::data_centers, std::move(response));
}

LatencyOrdering& LatencyOrdering::shared() {
    static LatencyOrdering ordering(std::make_shared<TcpConnectLatencySource>());
    return ordering;
}

void getOptimizedCountries(const std::vector<std::shared_ptr<ZephCountry>>& countries,
                           LatencyOrdering::CountriesResponse response) {
    LatencyOrdering::shared().orderCountries(countries, std::move(response));
}

void getOptimizedCities(const std::vector<std::shared_ptr<ZephCity>>& cities,
                        LatencyOrdering::CitiesResponse response) {
    LatencyOrdering::shared().orderCities(cities, std::move(response));
}

} // namespace zephcore
