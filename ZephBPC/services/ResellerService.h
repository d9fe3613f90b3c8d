#pragma once

#include "ZephBPC/records/ZephException.h"
#include "ZephBPC/records/repositories/ResellerRepositoryProtocol.h"
#include "ZephBPC/services/ResellerServiceProtocol.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephReseller.h"

namespace zephbpc {

// The stored reseller. One record is kept: saving or applying a reseller replaces every stored
// one, so the storage path always names the current reseller.
class ResellerService : public ResellerServiceProtocol {
public:
    explicit ResellerService(std::shared_ptr<ResellerRepositoryProtocol> repository);

    ResellerRepositoryProtocol& repository() const override { return *repository_; }

    void applyReseller(const std::shared_ptr<ResellerModel>& entry, int& failureCounter) override;
    void fillReseller(Reseller& record, const ResellerModel& model) const override;
    void saveReseller(const std::shared_ptr<Reseller>& record,
                      const DatabaseCompletion& completion) override;

    // The completion adapter of the reseller read: the result unchanged, or after an error no
    // result and ZephException 7301 holding it.
    static void
    forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephReseller>>> result,
                  const BaseExceptionPtr& error,
                  const ModelsResponse<zephcore::ZephReseller>& completion);

private:
    static bool replaceStored(const std::shared_ptr<Reseller>& record);

    const std::shared_ptr<ResellerRepositoryProtocol> repository_;
};

} // namespace zephbpc
