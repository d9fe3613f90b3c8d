// The API-URL document: the reply envelope from object storage, parsed, decoded and checked as
// the API-URL request checks it (base addresses that could carry the token in the clear are
// refused), and the same text as the stored document the library reads back from its database.
// An accepted document encodes to one that decodes again, and its addresses join with its paths.
#include "fuzz/support/Decoded.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/network/BPCNetworkContext.h"
#include "frameworks/ZephCore/CoreHelperMethods.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/json/Json.h"

#include <memory>

namespace {

using zephbpc::ApiUrlsModel;

const zephbpc::ApiUrlsNetwork& network() {
    static const auto instance = [] {
        zephbpc::BPCNetworkContext::Options options;
        options.executor = std::make_shared<platform::ManualExecutor>();
        auto request = std::make_shared<zephbpc::ApiUrlsNetwork>(
            std::make_shared<zephbpc::BPCNetworkContext>(std::move(options)));
        request->setSuccessCode(1);
        return request;
    }();
    return *instance;
}

std::shared_ptr<ApiUrlsModel> acceptedDocument(std::string_view reply) {
    const auto envelope = fuzzsupport::decoded<zephbpc::BPCApiEnvelope<ApiUrlsModel>>(reply);
    std::shared_ptr<ApiUrlsModel> document;
    zephbpc::ApiUrlsNetwork::checkApiUrlsResponse(
        envelope, nullptr, [&document](auto body, auto) { document = body; }, network());
    return document;
}

void checkDocument(const ApiUrlsModel& document) {
    const auto encoded = document.toJson();
    const auto again = fuzzsupport::decoded<ApiUrlsModel>(platform::json::dump(encoded));
    fuzzsupport::require(again && again->toJson() == encoded,
                         "an encoded API-URL document decodes to the same document");
    for (const auto& base : {document.base_url, document.secondary_base_url})
        for (const auto& path : {document.auth_accessToken, document.inventory_getAll})
            if (base && path)
                zephcore::CoreHelperMethods::makeUrl(*base, *path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzsupport::text(data, size);
    if (const auto document = acceptedDocument(text)) {
        fuzzsupport::require(document->hasSecureBaseUrls(),
                             "an accepted API-URL document has secure base addresses");
        checkDocument(*document);
    }
    if (const auto document = fuzzsupport::decoded<ApiUrlsModel>(text))
        checkDocument(*document);
    return 0;
}
