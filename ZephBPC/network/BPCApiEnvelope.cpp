/*
 * Instantiates the wire coding of the header and of the inventory and API-URL envelopes, once for
 * the library.
 */
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/network/WireModelCoding.h"

namespace zephbpc {

template class WireCodable<HeaderModel>;
template class WireCodable<BPCApiEnvelope<InventoryModel>>;
template class WireCodable<BPCApiEnvelope<ApiUrlsModel>>;

} // namespace zephbpc
