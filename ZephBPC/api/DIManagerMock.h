#pragma once

#include "ZephBPC/api/DIContainer.h"

#include <memory>
#include <mutex>

namespace zephcore {
class AccessTokenModel;
class ZephLocalDataModel;
} // namespace zephcore

namespace zephbpc {

class InventoryModel;

// The library's second container, for tests: registered like DIManager's, but with the in-memory
// repository doubles (records/mocks) wherever one exists, and holding the mock inventory that the
// doubles answer from, read once from the resource "mockData.json" (a reply envelope whose body is
// an inventory document). Nothing in the library's own path uses it; a caller that wants the
// doubles resolves its services from `dependencyContainer()`. Safe from any thread.
class DIManagerMock {
public:
    // The one instance: the first call, from whichever thread, builds it (container and mock
    // data) while any other caller waits. The doubles read its mock inventory.
    static DIManagerMock& shared();
    // A new instance built as the shared one is (tests of the reading itself).
    static std::unique_ptr<DIManagerMock> create();

    DIContainer& dependencyContainer() { return dependencyContainer_; }
    template <class T> std::shared_ptr<T> resolve() { return dependencyContainer_.resolve<T>(); }

    // The mock inventory as core models, the only thing the doubles read.
    std::shared_ptr<zephcore::ZephLocalDataModel> mockDataList() const;
    // Tests: what the doubles answer from (nullptr: an empty inventory).
    void setMockDataList(std::shared_ptr<zephcore::ZephLocalDataModel> model);
    // The decoded mock document.
    std::shared_ptr<InventoryModel> mockParsedDataList() const;
    // An access-token slot like DIManager's; nothing in the library sets or reads it.
    std::shared_ptr<zephcore::AccessTokenModel> auth() const;
    void setAuth(std::shared_ptr<zephcore::AccessTokenModel> token);

    // The registrations: DIManager's, with the doubles, but not InventoryService's class key.
    void registerDependencies();
    // Reads and decodes "mockData.json", registers InventoryService's class key and converts the
    // document through it. Failures are printed and leave both inventories empty; it prints
    // counts, never the document (which may hold default accounts' passwords).
    void loadMockData();

private:
    DIManagerMock();

    DIContainer dependencyContainer_;
    mutable std::mutex mutex_;
    std::shared_ptr<zephcore::ZephLocalDataModel> mockDataList_;
    std::shared_ptr<InventoryModel> mockParsedDataList_;
    std::shared_ptr<zephcore::AccessTokenModel> auth_;
};

} // namespace zephbpc
