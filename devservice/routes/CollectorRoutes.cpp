#include "devservice/DevService.h"
#include "devservice/routes/Collector.h"
#include "devservice/routes/RouteModules.h"

namespace devservice {

std::vector<Collector::Item> Collector::Kept::items() const {
    std::vector<Item> list;
    list.reserve(entries.size());
    for (const auto& entry : entries)
        list.push_back(entry.item);
    return list;
}

std::vector<Collector::Item> Collector::events() const {
    std::lock_guard lock(mutex_);
    return events_.items();
}

std::vector<Collector::Item> Collector::errorReports() const {
    std::lock_guard lock(mutex_);
    return errorReports_.items();
}

void Collector::clear() {
    std::lock_guard lock(mutex_);
    events_ = {};
    errorReports_ = {};
}

Collector::Outcome Collector::receive(const std::string& body, bool isErrorReport) {
    const auto document = platform::json::tryParse(body);
    if (!document || !document->is_object())
        return Outcome::NotABatch;
    const auto token = document->find("token");
    const auto batch = document->find("batch");
    if (token == document->end() || !token->is_string() || batch == document->end() ||
        !batch->is_array())
        return Outcome::NotABatch;
    for (const auto& item : *batch)
        if (!item.is_object())
            return Outcome::NotABatch;
    if (batch->size() > maxBatchItems)
        return Outcome::TooLarge;
    const std::string& from = token->get_ref<const std::string&>();
    std::vector<Item> dropped; // freed after the lock
    std::lock_guard lock(mutex_);
    auto& kept = isErrorReport ? errorReports_ : events_;
    for (const auto& item : *batch) {
        const std::size_t size = from.size() + platform::json::dump(item).size();
        kept.entries.push_back({{from, item}, size});
        kept.bytes += size;
        while (kept.entries.size() > maxKeptItems || kept.bytes > maxKeptBytes) {
            kept.bytes -= kept.entries.front().size;
            dropped.push_back(std::move(kept.entries.front().item));
            kept.entries.pop_front();
        }
    }
    return Outcome::Recorded;
}

void registerCollectorRoutes(DevService& service) {
    for (const bool errors : {false, true}) {
        const char* path = errors ? "/collect/errors" : "/collect/events";
        service.addRoute(
            {.method = "POST", .path = path, .handler = [&service, errors](const Request& request) {
                 switch (service.state<Collector>().receive(request.body, errors)) {
                 case Collector::Outcome::Recorded:
                     return Response::json({{"status", 1}});
                 case Collector::Outcome::TooLarge:
                     return Response::json({{"error", "batch too large"}}, 413);
                 case Collector::Outcome::NotABatch:
                     break;
                 }
                 return Response::json({{"error", "bad batch"}}, 400);
             }});
        // What was collected so far, for a test in another process: {"items": [record, ...]}.
        service.addRoute(
            {.method = "GET", .path = path, .handler = [&service, errors](const Request&) {
                 const auto& collector = service.state<Collector>();
                 platform::json::Json items = platform::json::Json::array();
                 for (const auto& item : errors ? collector.errorReports() : collector.events())
                     items.push_back(item.record);
                 return Response::json({{"items", items}});
             }});
    }
}

} // namespace devservice
