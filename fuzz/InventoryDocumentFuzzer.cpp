// The inventory document as the library receives it, from the inventory API or from object
// storage: the reply envelope is parsed, decoded and checked; the document is turned into the
// local data model, stored in full in a temporary database, applied again as a delta, and the
// stored inventory is read back through the facade's queries.
#include "fuzz/support/Decoded.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/ScratchDirectory.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/EnvelopeCheck.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/services/InventoryService.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/json/Json.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"

#include <memory>
#include <type_traits>

namespace {

using zephbpc::InventoryModel;
using zephbpc::InventoryService;

// The library over a database in the scratch folder, answering on a main queue this thread runs.
struct Library {
    Library() {
        // Default accounts' VPN passwords go to the keychain: an in-memory one here.
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());
        manager = zephbpc::ZephBPCManager::openOffline(
            {mainQueue, fuzzsupport::scratchDirectory() / "inventory"});
    }

    std::shared_ptr<platform::ManualExecutor> mainQueue =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<zephbpc::ZephBPCManager> manager;
};

// Never destroyed: the library's queue and database stay open until the process ends, so nothing
// runs after the statics it uses are gone.
Library& library() {
    static Library* const instance = new Library;
    return *instance;
}

// The document of a reply, as the inventory request checks it (success codes 1 and 10011).
std::shared_ptr<InventoryModel> replyDocument(std::string_view reply) {
    const auto envelope = fuzzsupport::decoded<zephbpc::BPCApiEnvelope<InventoryModel>>(reply);
    std::shared_ptr<InventoryModel> document;
    zephbpc::checkEnvelope<InventoryModel>(envelope, nullptr, 1, 10011,
                                           [&document](auto body, auto) { document = body; });
    return document;
}

template <class Model> std::shared_ptr<Model> named(const std::optional<std::string>& identifier) {
    auto model = std::make_shared<Model>();
    if constexpr (std::is_same_v<Model, zephcore::ZephCountry>)
        model->country = identifier;
    else
        model->protocol = identifier;
    return model;
}

// Reads the stored inventory through the facade: lists of every kind, and the countries and
// cities of the document's first protocol and country.
void readBack(Library& library, const InventoryModel& document) {
    auto& manager = *library.manager;
    const auto ignore = [](auto, auto) {};
    manager.getPhysicalCountries(ignore);
    manager.getVirtualCountries(ignore);
    manager.getCities(ignore);
    manager.getChannels(ignore);
    manager.getGroups(ignore);
    manager.getPackages(ignore);
    manager.getProtocols(ignore);
    if (document.protocols && !document.protocols->empty() && document.protocols->front())
        manager.getCountriesByProtocol(
            named<zephcore::ZephProtocol>(document.protocols->front()->protocolName), ignore);
    if (document.countries && !document.countries->empty() && document.countries->front())
        manager.getCitiesByCountry(
            named<zephcore::ZephCountry>(document.countries->front()->country), ignore);
    manager.sync([] {}); // the queries ran before this
    library.mainQueue->runUntilIdle();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& lib = library();
    const auto document = replyDocument(fuzzsupport::text(data, size));
    if (!document)
        return 0;
    InventoryService::makeLocalDataModel(document);
    lib.manager->sync([&document] {
        InventoryService::storeFullInventory(document);
        InventoryService::applyDeltaInventory(document);
    });
    readBack(lib, *document);
    return 0;
}
