/*
 * Answers questions about protocols, which are identified by name and compared ignoring letter
 * case. Direct lookups query Protocols through the BaseRepository helpers. Lists by package or by
 * group instead find the owning record and hand out its protocol list. Inserts and deletes both
 * name the ZephProtocol update kind.
 */
#include "ZephBPC/records/repositories/ProtocolsRepository.h"

#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/repositories/CoreModelLists.h"

#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephProtocol;

namespace {

// Shared by getProtocol and the find methods: "udp" and "UDP" select the same records. Replacing
// this with plain equality would make lookups depend on the caller's spelling.
os::Predicate byName(const std::string& protocol) {
    return os::key("protocol").equalsIgnoringCase(protocol);
}

} // namespace

void ProtocolsRepository::getProtocols(const CoreModelsCompletion<ZephProtocol>& completion) {
    fetchCoreModels<Protocols, ZephProtocol>({}, true, completion);
}

void ProtocolsRepository::getProtocol(const std::string& protocol,
                                      const CoreModelCompletion<ZephProtocol>& completion) {
    fetchFirst<Protocols, ZephProtocol>(byName(protocol), completion);
}

void ProtocolsRepository::getProtocolsByPackage(
    const std::string& packageId, const CoreModelsCompletion<ZephProtocol>& completion) {
    // Looks up the package and answers with its protocol list, so no Protocols predicate is
    // involved.
    auto answer = corelists::listOfFirst<Packages>(os::key("packageId") == packageId,
                                                   &zephcore::ZephPackages::protocols);
    // Called before the method returns; the moves leave nothing usable in the local answer.
    completion(std::move(answer.models), std::move(answer.error));
}

void ProtocolsRepository::getProtocolsByGroup(
    const std::string& groupId, const CoreModelsCompletion<ZephProtocol>& completion) {
    auto answer = corelists::listOfFirst<Groups>(os::key("groupId") == groupId,
                                                 &zephcore::ZephGroups::protocols);
    completion(std::move(answer.models), std::move(answer.error));
}

void ProtocolsRepository::getProtocolsByPackageAndGroup(
    const std::string& packageId, const std::string& groupId,
    const CoreModelsCompletion<ZephProtocol>& completion) {
    // The package only decides whether the group qualifies; the list returned is the group's. If
    // the group lists protocols A and B while the package lists only A, the answer still holds
    // both.
    auto answer = corelists::listOfFirst<Groups>(os::key("groupId") == groupId &&
                                                     os::anyOf("packages.packageId") == packageId,
                                                 &zephcore::ZephGroups::protocols);
    completion(std::move(answer.models), std::move(answer.error));
}

std::shared_ptr<Protocols> ProtocolsRepository::findProtocol(const std::string& protocol) {
    return findFirst<Protocols>(byName(protocol));
}

std::shared_ptr<Protocols>
ProtocolsRepository::findProtocolWithSwitch(const std::string& protocol,
                                            const std::string& switchProtocol) {
    // Both names ignore letter case. With "tcp" and "udp", a protocol stored as "TCP" matches if
    // one entry of its protocolSwitch list is "UDP"; the order of the arguments matters, as the
    // reverse question checks UDP's own list.
    return findFirst<Protocols>(
        byName(protocol) &&
        os::anyOf("protocolSwitch.protocol").equalsIgnoringCase(switchProtocol));
}

void ProtocolsRepository::insertProtocols(const std::vector<std::shared_ptr<Protocols>>& records,
                                          const DatabaseCompletion& completion) {
    // Passing the update kind sets this insert apart from those of the DNS, account and
    // configuration repositories, which pass std::nullopt.
    insertRecords(records, DatabaseError::Protocols, InventoryUpdateTypes::ZephProtocol,
                  completion);
}

bool ProtocolsRepository::deleteProtocol(const Protocols& record) {
    return deleteRecord(record, InventoryUpdateTypes::ZephProtocol);
}

} // namespace zephbpc
