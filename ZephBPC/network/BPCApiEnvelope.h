#pragma once

#include "ZephBPC/network/HeaderModel.h"
#include "ZephBPC/network/WireModel.h"

#include <memory>

namespace zephbpc {

class ApiUrlsModel;
class InventoryModel;

// The envelope of every JSON reply the library downloads: a header with a result code and a
// message, and a body with the document. Either may be absent (a missing or null member); a
// member that is present but does not decode fails the whole envelope.
template <class Body> class BPCApiEnvelope : public WireCodable<BPCApiEnvelope<Body>> {
public:
    std::shared_ptr<HeaderModel> header;
    std::shared_ptr<Body> body;

    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("header", self.header);
        visit("body", self.body);
    }
};

extern template class WireCodable<BPCApiEnvelope<InventoryModel>>;
extern template class WireCodable<BPCApiEnvelope<ApiUrlsModel>>;

} // namespace zephbpc
