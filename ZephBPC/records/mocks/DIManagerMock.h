#pragma once

#include "platform/json/Json.h"

#include <functional>
#include <memory>
#include <mutex>

namespace zephcore {
class ZephLocalDataModel;
}

namespace zephbpc {

// The test container of the library: it holds the mock inventory that the repository doubles
// answer from, read once from the resource "mockData.json" (a reply envelope whose body is an
// inventory document). The container's registrations of the doubles beside the real services
// join it with the services.
class DIManagerMock {
public:
    // Turns the decoded envelope into the core local data model; set by the library's inventory
    // service, which knows the document's form. Nothing: the mock inventory stays empty.
    using MockDataDecoder =
        std::function<std::shared_ptr<zephcore::ZephLocalDataModel>(const platform::json::Json&)>;

    // The one instance; the first call reads the mock data.
    static DIManagerMock& shared();
    static void setMockDataDecoder(MockDataDecoder decoder);

    // The mock inventory the doubles read afresh at every call.
    std::shared_ptr<zephcore::ZephLocalDataModel> mockDataList() const;
    void setMockDataList(std::shared_ptr<zephcore::ZephLocalDataModel> model);

    // Reads and decodes "mockData.json"; failures are printed and leave an empty inventory.
    void loadMockData();

private:
    DIManagerMock();

    mutable std::mutex mutex_;
    std::shared_ptr<zephcore::ZephLocalDataModel> mockDataList_;
};

} // namespace zephbpc
