#pragma once

#include "ZephBPC/records/BaseException.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephbpc {

class ApiUrlsModel;

// How ApiUrlsService downloads the API-URL document (ApiUrlsNetwork, or a test double).
class ApiUrlNetworkProtocol {
public:
    using ApiUrlsCompletion = std::function<void(std::shared_ptr<ApiUrlsModel> document,
                                                 std::shared_ptr<BaseException> error)>;

    virtual ~ApiUrlNetworkProtocol() = default;

    // The document stored below the object-storage address and the path parts; exactly one of
    // document and error.
    virtual void downloadApiUrls(std::vector<std::string> pathParts,
                                 ApiUrlsCompletion completion) = 0;
};

} // namespace zephbpc
