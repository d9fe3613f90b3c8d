/*
 * Decodes and encodes a DNS link through the shared field table, filling gaps after decoding.
 */
#include "ZephBPC/network/ProtocolsDnsModel.h"
#include "ZephBPC/network/WireModelCoding.h"

namespace zephbpc {

std::shared_ptr<ProtocolsDnsModel> ProtocolsDnsModel::fromJson(const nlohmann::json& json) {
    auto model = wire::decodeModel<ProtocolsDnsModel>(json);
    // The decoder clears a field whose key is missing or null, including the member's initial 0,
    // so defaults must be set afterwards.
    for (auto* number : {&model->dns_id, &model->port_number, &model->api_endpoint})
        if (!*number)
            *number = 0;
    for (auto* flag :
         {&model->multiport_supported, &model->is_added, &model->is_updated, &model->is_deleted})
        if (!*flag)
            *flag = false;
    return model;
}

nlohmann::json ProtocolsDnsModel::toJson() const {
    return wire::encodeModel(*this);
}

} // namespace zephbpc
