#pragma once

#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/records/ZephException.h"

#include <functional>
#include <memory>

namespace zephbpc {

// What users of the API-URL document ask of its service (ApiUrlsService).
class ApiUrlServiceProtocol {
public:
    using FetchCompletion = std::function<void(std::shared_ptr<ApiUrlsModel> document,
                                               std::shared_ptr<ZephException> error)>;

    virtual ~ApiUrlServiceProtocol() = default;

    // The current document.
    virtual std::shared_ptr<const ApiUrlsModel> apiUrlModel() const = 0;
    // Downloads the document.
    virtual void fetchApiUrls(FetchCompletion completion) = 0;
    // Makes the current document the stored one or a download.
    virtual void getApiUrls(std::function<void(bool)> completion) = 0;
};

} // namespace zephbpc
