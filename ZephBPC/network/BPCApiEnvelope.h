#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/network/HeaderModel.h"
#include "ZephBPC/network/WireModel.h"

#include <memory>

namespace zephbpc {

// The envelope of every JSON reply the library downloads: a header with a result code and a
// message, and a body with the document. Either may be absent (a missing or null member); a
// member that is present but does not decode fails the whole envelope.
//
// Exported as a template: a host decodes an envelope of a body type of its own (a type with
// `fromJson` and `toJson`, such as a WireCodable model) by including WireModelCoding.h, whose
// coding the library exports; the header's coding is the library's own.
template <class Body>
class ZEPHBPC_EXPORT BPCApiEnvelope : public WireCodable<BPCApiEnvelope<Body>> {
public:
    std::shared_ptr<HeaderModel> header;
    std::shared_ptr<Body> body;

    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("header", self.header);
        visit("body", self.body);
    }
};

} // namespace zephbpc
