/*
 * Abstract interface for reading and deleting groups. Two families of reads exist side by side:
 * get methods hand core models to a completion, and find methods return stored records. It offers
 * no insert.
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
// A forward declaration suffices for the completion signatures; code that uses the models needs
// the ZephCore header.
class ZephGroups;
}

namespace zephbpc {

struct Groups;

// The questions about groups. The find… lookups answer the stored group with that identifier
// when it lists the given entity.
class GroupRepositoryProtocol {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~GroupRepositoryProtocol() = default;

    virtual void getGroups(const CoreModelsCompletion<zephcore::ZephGroups>& completion) = 0;
    virtual void getGroup(const std::string& groupId,
                          const CoreModelCompletion<zephcore::ZephGroups>& completion) = 0;

    virtual std::shared_ptr<Groups> findGroup(const std::string& groupId) = 0;
    // GroupRepository compares the country ignoring letter case, but the group identifier with
    // plain equality.
    virtual std::shared_ptr<Groups> findGroupWithCountry(const std::string& groupId,
                                                         const std::string& country) = 0;
    virtual std::shared_ptr<Groups> findGroupWithCity(const std::string& groupId,
                                                      std::int64_t cityId) = 0;
    virtual std::shared_ptr<Groups> findGroupWithChannel(const std::string& groupId,
                                                         std::int64_t channelId) = 0;
    virtual std::shared_ptr<Groups> findGroupWithPurpose(const std::string& groupId,
                                                         std::int64_t purposeId) = 0;
    // As with countries, the protocol name is matched ignoring letter case in GroupRepository.
    virtual std::shared_ptr<Groups> findGroupWithProtocol(const std::string& groupId,
                                                          const std::string& protocol) = 0;
    // GroupRepository compares both identifiers with plain equality.
    virtual std::shared_ptr<Groups> findGroupWithPackage(const std::string& groupId,
                                                         const std::string& packageId) = 0;
    // A committed delete records the ZephGroups update kind; true once committed.
    virtual bool deleteGroup(const Groups& record) = 0;
};

} // namespace zephbpc
