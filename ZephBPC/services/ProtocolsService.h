#pragma once

#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephProtocol.h"

#include <memory>

namespace zephbpc {

struct Protocols;

// The protocols, keyed by name (looked up in any letter case).
//
//   added:    a new record from the entry, replacing a stored one of that name (no lookup
//             first); its switch list names stored protocols, or new ones holding just the
//             switch entry's name and port. Counted when the insert commits.
//   deleted:  the stored record is deleted.
//   updated:  the stored record takes the entry's fields (an absent port keeps the stored
//             one); switch entries marked deleted leave its switch list, those marked added
//             join it; its custom attributes change; "deleted" as well makes it inactive. The
//             write-back counts the entry whatever its outcome; a failure counts in
//             `failureCounter`.
// The insert and the delete record the ZephProtocol update kind once committed; a write-back
// records none.
class ProtocolsService : public ProtocolsServiceProtocol {
public:
    ProtocolsService(std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository,
                     std::shared_ptr<MasterCustomAttributeService> customAttributeService);

    ProtocolsRepositoryProtocol& protocolRepository() const override {
        return *protocolRepository_;
    }

    void applyProtocol(const ProtocolsModel& entry, int& processedCount,
                       int& failureCounter) override;

    // The completion adapters of the protocol queries: the result unchanged, or after an error
    // no result and ZephException 7301 holding it.
    static void
    forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephProtocol>>> result,
                  const BaseExceptionPtr& error,
                  const ModelsResponse<zephcore::ZephProtocol>& completion);
    static void forwardResult(std::shared_ptr<zephcore::ZephProtocol> result,
                              const BaseExceptionPtr& error,
                              const ModelResponse<zephcore::ZephProtocol>& completion);

private:
    void addProtocol(const ProtocolsModel& entry, int& processedCount);
    void changeProtocol(const ProtocolsModel& entry, int& processedCount, int& failureCounter);

    const std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeService_;
};

} // namespace zephbpc
