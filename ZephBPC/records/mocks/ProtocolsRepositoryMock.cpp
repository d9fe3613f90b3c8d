/*
 * Answers protocol queries from the mock inventory. The list keeps active models only, while the
 * two lookups ignore the active flag and convert the first match to a record.
 */
#include "ZephBPC/records/mocks/ProtocolsRepositoryMock.h"

#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

using zephcore::ZephProtocol;

void ProtocolsRepositoryMock::getProtocols(const CoreModelsCompletion<ZephProtocol>& completion) {
    // The completion runs before getProtocols returns, so no wait is needed.
    completion(active(mockData()->protocols), nullptr);
}

std::shared_ptr<Protocols> ProtocolsRepositoryMock::findProtocol(const std::string& protocol) {
    return firstRecord<Protocols>(kept(mockData()->protocols, [&](const ZephProtocol& p) {
        return p.protocol == upper(protocol);
    }));
}

std::shared_ptr<Protocols>
ProtocolsRepositoryMock::findProtocolWithSwitch(const std::string& protocol,
                                                const std::string& switchProtocol) {
    // Upper-cased once, outside the predicate: "ikev2" is compared as "IKEV2". Null switch entries
    // are skipped by holds.
    const std::optional<std::string> switchName = upper(switchProtocol);
    return firstRecord<Protocols>(kept(mockData()->protocols, [&](const ZephProtocol& p) {
        return p.protocol == upper(protocol) &&
               holds(p.protocolSwitch, &ZephProtocol::protocol, switchName);
    }));
}

} // namespace zephbpc
