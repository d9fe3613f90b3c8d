#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephProtocol;
}

namespace zephbpc {

struct Protocols;

// The questions about protocols; names are compared ignoring letter case (Unicode).
class ProtocolsRepositoryProtocol {
public:
    virtual ~ProtocolsRepositoryProtocol() = default;

    virtual void getProtocols(const CoreModelsCompletion<zephcore::ZephProtocol>& completion) = 0;
    virtual void getProtocol(const std::string& protocol,
                             const CoreModelCompletion<zephcore::ZephProtocol>& completion) = 0;
    virtual void
    getProtocolsByPackage(const std::string& packageId,
                          const CoreModelsCompletion<zephcore::ZephProtocol>& completion) = 0;
    virtual void
    getProtocolsByGroup(const std::string& groupId,
                        const CoreModelsCompletion<zephcore::ZephProtocol>& completion) = 0;
    // The protocols of the active group that lists the package.
    virtual void getProtocolsByPackageAndGroup(
        const std::string& packageId, const std::string& groupId,
        const CoreModelsCompletion<zephcore::ZephProtocol>& completion) = 0;

    virtual std::shared_ptr<Protocols> findProtocol(const std::string& protocol) = 0;
    // The protocol when its switch list holds the other protocol.
    virtual std::shared_ptr<Protocols>
    findProtocolWithSwitch(const std::string& protocol, const std::string& switchProtocol) = 0;
    // A committed write records the ZephProtocol update kind.
    virtual void insertProtocols(const std::vector<std::shared_ptr<Protocols>>& records,
                                 const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteProtocol(const Protocols& record) = 0;
};

} // namespace zephbpc
