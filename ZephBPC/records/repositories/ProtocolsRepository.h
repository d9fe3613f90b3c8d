/*
 * Declares the protocol repository, implementing ProtocolsRepositoryProtocol through
 * BaseRepository. Get methods report core models to a completion, and find methods return stored
 * records.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"

namespace zephbpc {

class ProtocolsRepository : public BaseRepository, public ProtocolsRepositoryProtocol {
public:
    void getProtocols(const CoreModelsCompletion<zephcore::ZephProtocol>& completion) override;
    void getProtocol(const std::string& protocol,
                     const CoreModelCompletion<zephcore::ZephProtocol>& completion) override;
    void
    getProtocolsByPackage(const std::string& packageId,
                          const CoreModelsCompletion<zephcore::ZephProtocol>& completion) override;
    void
    getProtocolsByGroup(const std::string& groupId,
                        const CoreModelsCompletion<zephcore::ZephProtocol>& completion) override;
    // The package identifier comes first and the group identifier second; both are strings, so
    // swapped arguments compile and query the wrong fields.
    void getProtocolsByPackageAndGroup(
        const std::string& packageId, const std::string& groupId,
        const CoreModelsCompletion<zephcore::ZephProtocol>& completion) override;

    std::shared_ptr<Protocols> findProtocol(const std::string& protocol) override;
    // The first name selects the protocol and the second is sought in its switch list.
    std::shared_ptr<Protocols> findProtocolWithSwitch(const std::string& protocol,
                                                      const std::string& switchProtocol) override;
    // Takes a list, unlike the account and configuration inserts, which take one record.
    void insertProtocols(const std::vector<std::shared_ptr<Protocols>>& records,
                         const DatabaseCompletion& completion) override;
    bool deleteProtocol(const Protocols& record) override;
};

} // namespace zephbpc
