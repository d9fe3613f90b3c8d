/*
 * Tests the container behind the real library: how many keys it holds, which services can be built
 * from it, and which objects two requests share. The last test goes through the facade to see how
 * an operation ends when its service is not to be had. The fixture supplies the local service, the
 * manual main executor and the recorded events, so a run is started by a call and then driven by
 * awaitRun or awaitEvent.
 */
#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/services/ChannelsService.h"
#include "ZephBPC/services/CityService.h"
#include "ZephBPC/services/CountryService.h"
#include "ZephBPC/services/GroupService.h"
#include "ZephBPC/services/InventoryUpdateService.h"
#include "ZephBPC/services/PackageService.h"
#include "ZephBPC/services/ProtocolsService.h"
#include "ZephBPC/services/PurposeService.h"
#include "ZephBPC/services/ResellerService.h"
#include "ZephBPC/services/TimestampService.h"

using namespace facadetest;
using zephbpc::DIManager;

namespace {

class DIManagerTest : public FacadeTest {};

// The total follows from the key counts given below: 19 rows with three keys, two with four and
// two with one make 57 + 8 + 2 = 67. Adding or dropping a row changes it.
TEST_F(DIManagerTest, RegistersEveryRepositoryServiceAndNetworkObject) {
    DIManager& manager = DIManager::shared();
    // 23 rows: a repository or network key, a service protocol and a service class each; the
    // inventory and API-URL rows have two repository keys; the access token and its manager
    // have one key each.
    EXPECT_EQ(manager.dependencyContainer().registrationCount(), 67u);

    // Every service the library resolves directly is built with all it needs.
    EXPECT_NE(manager.resolve<zephbpc::CountryService>(), nullptr);
    // A non-null pointer says more than that the key exists, because a missing dependency anywhere
    // below would turn the result into null.
    EXPECT_NE(manager.resolve<zephbpc::CityService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::ChannelsService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::GroupService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::PackageService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::ProtocolsService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::PurposeService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::ResellerService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::TimestampService>(), nullptr);
    EXPECT_NE(manager.resolve<zephbpc::InventoryUpdateService>(), nullptr);
    // The access-token manager needs a configuration, which has no registration.
    EXPECT_EQ(manager.resolve<zephbpc::AccessTokenManager>(), nullptr);
}

// The API-URL service is shared through its class key but built anew through its protocol key, so
// the key a caller uses decides whether it sees the common state.
TEST_F(DIManagerTest, ScopesDecideWhatIsShared) {
    DIManager& manager = DIManager::shared();
    EXPECT_EQ(manager.resolve<zephbpc::ApiUrlsService>(),
              manager.resolve<zephbpc::ApiUrlsService>());
    EXPECT_NE(manager.resolve<zephbpc::ApiUrlServiceProtocol>(),
              manager.resolve<zephbpc::ApiUrlServiceProtocol>());
    EXPECT_EQ(manager.resolve<zephcore::AccessTokenModel>(),
              manager.resolve<zephcore::AccessTokenModel>());
    // The shared token object exists before anyone has fetched a token; it starts out empty.
    EXPECT_FALSE(manager.resolve<zephcore::AccessTokenModel>()->accessToken);
    auto first = manager.resolve<zephbpc::InventoryService>();
    auto second = manager.resolve<zephbpc::InventoryService>();
    EXPECT_NE(first, second);
    // The network object below is separate as well, so nothing set on one service's network
    // reaches the other's.
    EXPECT_NE(first->inventoryNetwork, second->inventoryNetwork);
    struct Unregistered {};
    EXPECT_EQ(manager.resolve<Unregistered>(), nullptr);
}

TEST_F(DIManagerTest, AnOperationWhoseServiceCannotBeBuiltReportsIt) {
    startAndDownload();
    // Removed after the start-up run has used it. The later operations fail because they ask the
    // container again and do not keep the service from that run.
    DIManager::shared().dependencyContainer().removeRegistration<zephbpc::InventoryService>();
    manager->getInventoryFromApi();
    ASSERT_TRUE(awaitRun());
    EXPECT_EQ(events.back().error->errorCode, 7204);
    // The periodic check has no error to hand on here: it still finishes and says that no refresh
    // is due, so a waiting caller is not left hanging.
    manager->getInventoryInXInterval();
    ASSERT_TRUE(awaitEvent(RunEvent::Kind::checkFinished));
    EXPECT_FALSE(events.back().refreshDue);
}

} // namespace
