#include "ZephBPC/api/DIManager.h"
#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/CoreRecordMapping.h"
#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/PendingUpdateTypes.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"
#include "ZephBPC/records/repositories/InventoryRepository.h"
#include "ZephBPC/services/InventoryService.h"
#include "ZephBPC/services/InventoryUpdateService.h"
#include "ZephBPC/services/LocalDataModelConversion.h"
#include "ZephBPC/services/LocalInventoryData.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/log/Log.h"

namespace zephbpc {

namespace {

ZephExceptionPtr insertionFailed(InnerException cause) {
    return std::make_shared<ZephException>(7206, zephExceptionDomain, std::move(cause));
}

} // namespace

std::shared_ptr<zephcore::ZephLocalDataModel>
InventoryService::makeLocalDataModel(const std::shared_ptr<InventoryModel>& document) {
    return LocalDataModelConversion::makeLocalDataModel(document.get());
}

ZephExceptionPtr
InventoryService::storeFullInventory(const std::shared_ptr<InventoryModel>& document,
                                     std::optional<Date> inventoryDate) {
    // The records straight from the conversion's objects, one per object (no JSON in between).
    const auto graph = CoreRecordMapping::inventoryRecord(*makeLocalDataModel(document));
    const auto& root = graph.root();

    Database* database = DatabaseHelper::databaseInstance();
    if (!database)
        return insertionFailed(DatabaseHelper::databaseUnavailable());
    // One transaction: the old inventory goes and the new one comes, or neither.
    auto error = database->write([&](DatabaseTransaction& tx) {
        tx.removeAllExcept({"Extras"});
        tx.load(platform::objectstore::RecordList{root});
        tx.setMetadata(BaseRepository::backupStateKey, std::nullopt);
        LocalInventoryData::recordInventoryDate(tx, inventoryDate);
    });
    if (error) {
        platform::printLine("The inventory was not stored: " + error->message);
        return insertionFailed(
            std::make_shared<BaseException>(77303, repositoryExceptionDomain, *error));
    }
    // A backup left by an earlier version of the store is of no use any more.
    InventoryRepository().removeBackupFile();
    // The lookups follow the new data before the change is reported.
    database->refreshLocations();

    // Every kind may have changed.
    pendingUpdateTypes().clear();
    for (auto kind : {InventoryUpdateTypes::ZephCountry, InventoryUpdateTypes::ZephCity,
                      InventoryUpdateTypes::ZephChannel, InventoryUpdateTypes::ZephGroups,
                      InventoryUpdateTypes::ZephPackages, InventoryUpdateTypes::ZephProtocol})
        pendingUpdateTypes().append(kind);
    InventoryUpdateService::notifyInventoryDelegate();
    return nullptr;
}

ZephExceptionPtr
InventoryService::applyDeltaInventory(const std::shared_ptr<InventoryModel>& document) {
    auto updateService = DIManager::shared().resolve<InventoryUpdateService>();
    if (!updateService)
        return DIManager::unresolvedError(7206, "InventoryUpdateService");
    if (auto failure = updateService->applyInventory(document)) {
        // The time stamp stayed: the next download asks for the same changes again, and the
        // next header check refreshes.
        LocalInventoryData::forgetInventoryDate();
        return insertionFailed(std::make_shared<BaseException>(7207, zephExceptionDomain));
    }
    Database* database = DatabaseHelper::databaseInstance();
    if (database)
        if (auto error = database->write(
                [](DatabaseTransaction& tx) { LocalInventoryData::recordInventoryDate(tx, {}); }))
            platform::printLine("The inventory date was not recorded: " + error->message);
    return nullptr;
}

} // namespace zephbpc
