#include "devservice/DevService.h"
#include "devservice/routes/Collector.h"
#include "devservice/routes/RouteModules.h"

namespace devservice {

std::vector<Collector::Item> Collector::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Collector::Item> Collector::errorReports() const {
    std::lock_guard lock(mutex_);
    return errorReports_;
}

void Collector::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    errorReports_.clear();
}

bool Collector::receive(const std::string& body, bool isErrorReport) {
    const auto document = platform::json::tryParse(body);
    if (!document || !document->is_object())
        return false;
    const auto token = document->find("token");
    const auto batch = document->find("batch");
    if (token == document->end() || !token->is_string() || batch == document->end() ||
        !batch->is_array())
        return false;
    for (const auto& item : *batch)
        if (!item.is_object())
            return false;
    std::lock_guard lock(mutex_);
    auto& items = isErrorReport ? errorReports_ : events_;
    for (const auto& item : *batch)
        items.push_back({token->get<std::string>(), item});
    return true;
}

void registerCollectorRoutes(DevService& service) {
    for (const bool errors : {false, true}) {
        const char* path = errors ? "/collect/errors" : "/collect/events";
        service.addRoute(
            {.method = "POST", .path = path, .handler = [&service, errors](const Request& request) {
                 if (!service.state<Collector>().receive(request.body, errors))
                     return Response::json({{"error", "bad batch"}}, 400);
                 return Response::json({{"status", 1}});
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
