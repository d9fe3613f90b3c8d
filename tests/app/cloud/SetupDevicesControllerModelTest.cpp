/*
 * Checks how the device list model loads from the gateway: overlapping requests collapse into one,
 * and a failed reload sets an error but leaves the earlier list in place until a later success
 * clears the error.
 */
#include "app/cloud/SetupDevicesControllerModel.h"
#include "tests/app/cloud/CloudTestSupport.h"

using namespace cloudtest;

namespace {

class SetupDevicesTest : public CloudTest {
protected:
    // Returns once the loading flag drops, whether the request succeeded or failed.
    void load(const std::shared_ptr<SetupDevicesControllerModel>& model) {
        model->loadDevices();
        runUntil([&] { return !model->loading.get(); });
    }
};

} // namespace

TEST_F(SetupDevicesTest, OneRequestAtATimeAndAFailureKeepsTheList) {
    auto model = SetupDevicesControllerModel::create(networking);
    load(model); // fetches the access token too
    ASSERT_TRUE(model->content.get().has_value());
    ASSERT_EQ(model->content.get()->size(), 4u);
    EXPECT_EQ((*model->content.get())[0].name, "Windows");

    // Forgets the first load's request, so the count of one below covers just the two
    // viewDidAppear() calls.
    service.clearRequests();
    model->viewDidAppear();
    model->viewDidAppear(); // still loading: nothing more is sent
    runUntil([&] { return !model->loading.get(); });
    EXPECT_EQ(service.requests("GET", "/gateway/device/setupotherdevices").size(), 1u);

    service.setFault("GET", "/gateway/device/setupotherdevices", {.status = 500});
    load(model);
    EXPECT_TRUE(model->errorMessage.get().has_value());
    EXPECT_EQ(model->content.get()->size(), 4u);

    service.clearFaults();
    load(model);
    EXPECT_FALSE(model->errorMessage.get().has_value());
}
