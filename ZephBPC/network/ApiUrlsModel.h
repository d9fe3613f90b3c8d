#pragma once

#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/WireModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace zephbpc {

// The API-URL document: the two API base addresses (ending with a slash), the paths of the
// access-token and inventory endpoints (no leading slash) and the inventory refresh interval.
// The plain constructor gives the built-in document; a decoded one leaves missing keys absent.
class ApiUrlsModel : public WireCodable<ApiUrlsModel> {
public:
    ApiUrlsModel();

    std::optional<std::string> base_url;
    std::optional<std::string> secondary_base_url;
    std::optional<std::string> auth_accessToken;
    std::optional<std::string> inventory_getAll; // "inventory"
    std::optional<double> data_update_interval_in_seconds;

    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("base_url", self.base_url);
        visit("secondary_base_url", self.secondary_base_url);
        visit("auth_accessToken", self.auth_accessToken);
        visit("inventory", self.inventory_getAll);
        visit("data_update_interval_in_seconds", self.data_update_interval_in_seconds);
    }

    // True when both base addresses, where present, may receive the access token: https, or
    // http to a loopback host (the local stand-in service).
    bool hasSecureBaseUrls() const;
    static bool isSecureBaseUrl(std::string_view url);
};

extern template class WireCodable<ApiUrlsModel>;
// The envelope of the document, decoded inside the library.
extern template class WireCodable<BPCApiEnvelope<ApiUrlsModel>>;

} // namespace zephbpc
