/*
 * Abstract read access to resellers: one call returns a record directly, the other delivers core
 * models through a completion.
 */
#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephReseller;
}

namespace zephbpc {

// Only declared here, so code that reads a field of the result must include the model header.
struct Reseller;

class ResellerRepositoryProtocol {
public:
    virtual ~ResellerRepositoryProtocol() = default;
    // The first stored reseller, or nothing.
    virtual std::shared_ptr<Reseller> findReseller() = 0;
    virtual void getResellers(const CoreModelsCompletion<zephcore::ZephReseller>& completion) = 0;
};

} // namespace zephbpc
