/*
 * Declares a protocol repository in which only the full list and the two record lookups read the
 * mock inventory. The other overrides have no effect on it.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"

namespace zephbpc {

// Answers the protocol list and the record lookups from the mock inventory.
class ProtocolsRepositoryMock : public RepositoryMock, public ProtocolsRepositoryProtocol {
public:
    void getProtocols(const CoreModelsCompletion<zephcore::ZephProtocol>& completion) override;
    // Code that waits for this completion would wait without end; the package and group queries
    // below behave alike.
    void getProtocol(const std::string&,
                     const CoreModelCompletion<zephcore::ZephProtocol>&) override {}
    void getProtocolsByPackage(const std::string&,
                               const CoreModelsCompletion<zephcore::ZephProtocol>&) override {}
    void getProtocolsByGroup(const std::string&,
                             const CoreModelsCompletion<zephcore::ZephProtocol>&) override {}
    void
    getProtocolsByPackageAndGroup(const std::string&, const std::string&,
                                  const CoreModelsCompletion<zephcore::ZephProtocol>&) override {}

    std::shared_ptr<Protocols> findProtocol(const std::string& protocol) override;
    // Null when no protocol has both the name and a switch entry of the given name.
    std::shared_ptr<Protocols> findProtocolWithSwitch(const std::string& protocol,
                                                      const std::string& switchProtocol) override;
    // The records are dropped, so a later findProtocol does not see them.
    void insertProtocols(const std::vector<std::shared_ptr<Protocols>>&,
                         const DatabaseCompletion&) override {}
    // Reports success without removing anything, so findProtocol can still return the protocol.
    bool deleteProtocol(const Protocols&) override { return true; }
};

} // namespace zephbpc
