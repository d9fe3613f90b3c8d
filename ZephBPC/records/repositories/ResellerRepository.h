/*
 * Joins the reseller interface to BaseRepository, whose helpers carry out both reads; it declares
 * no write of its own.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/ResellerRepositoryProtocol.h"

namespace zephbpc {

class ResellerRepository : public BaseRepository, public ResellerRepositoryProtocol {
public:
    std::shared_ptr<Reseller> findReseller() override;
    void getResellers(const CoreModelsCompletion<zephcore::ZephReseller>& completion) override;
};

} // namespace zephbpc
