#pragma once

#include "ZephBPC/network/ApiUrlNetworkProtocol.h"
#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/BPCBaseNetwork.h"

namespace zephbpc {

// The request of the API-URL document, stored as an envelope below the object-storage address.
class ApiUrlsNetwork : public BPCBaseNetwork, public ApiUrlNetworkProtocol {
public:
    using BPCBaseNetwork::BPCBaseNetwork;

    // One GET of the object-storage address joined with the path parts (each percent-encoded;
    // "." and ".." refused); success code 1.
    void downloadApiUrls(std::vector<std::string> pathParts, ApiUrlsCompletion completion) override;

    // The envelope check (success code 1 only). A document whose base addresses could carry the
    // access token in the clear (see ApiUrlsModel::hasSecureBaseUrls) is refused like one that
    // does not decode (1001).
    static void checkApiUrlsResponse(const std::shared_ptr<BPCApiEnvelope<ApiUrlsModel>>& envelope,
                                     const std::shared_ptr<BaseException>& error,
                                     const ApiUrlsCompletion& completion,
                                     const BPCBaseNetwork& network);
};

} // namespace zephbpc
