/*
 * Pins the small shared values that the connection code exchanges: state numbers, scaled byte
 * counts, notification names, context texts, connection ids and the stored server's code. The
 * first five tests call functions with fixed input, so a failure points straight at a changed
 * value or text. The last one runs on the store fixture, because its answer is read back from the
 * preferences that it writes.
 */
#include "app/connection/ConnectionId.h"
#include "app/connection/FormatByteCount.h"
#include "app/connection/LastConnectedServerCode.h"
#include "app/connection/ZephConnectionState.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/AppPreferences.h"
#include "app/locations/ZephBPC.h"
#include "tests/app/core/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>

namespace {

TEST(ZephConnectionState, IsBuiltFromItsSevenIntegersOnly) {
    EXPECT_EQ(zephConnectionState(0), ZephConnectionState::Connected);
    EXPECT_EQ(zephConnectionState(3), ZephConnectionState::Disconnected);
    EXPECT_EQ(zephConnectionState(6), ZephConnectionState::UnableToAccessInternet);
    // The valid range is 0 to 6, so both neighbours of the range, 7 and -1, must give no state
    // rather than a nearby one.
    EXPECT_EQ(zephConnectionState(7), std::nullopt);
    EXPECT_EQ(zephConnectionState(-1), std::nullopt);
    EXPECT_EQ(static_cast<std::int64_t>(ZephConnectionState::DialFailed), 5);
}

TEST(FormatByteCount, ScalesEachCountByPowersOf1024) {
    struct Case {
        std::uint64_t count;
        int scale;
        double value;
    };
    // The pairs sit on both sides of each unit boundary: 1023 keeps scale 0 while 1024 moves to
    // scale 1 with value 1.0. Scale 3 is the highest, so 5 * 2^40 is not moved up again but reads
    // 2^30 units: 5 * 1024 = 5120.
    const Case cases[] = {
        {0, 0, 0.0},          {1023, 0, 1023.0},
        {1024, 1, 1.0},       {1048575, 1, 1048575.0 / 1024},
        {1048576, 2, 1.0},    {1073741823, 2, 1073741823.0 / 1048576},
        {1073741824, 3, 1.0}, {5ULL << 40, 3, 5120.0},
    };
    for (const auto& c : cases) {
        const auto [in, out] = formatByteCount(c.count, 1024);
        EXPECT_EQ(in, (ScaledCount{c.scale, c.value})) << c.count;
        EXPECT_EQ(out, (ScaledCount{1, 1.0}));
    }
    // 1048575 / 1024 is just under 1024, so rounding the value would show a full 1024 in the lower
    // unit.
    EXPECT_LT(formatByteCount(1048575, 0).first.value, 1024.0);
}

TEST(ZephNotificationName, RawTextsAreTheNotificationNames) {
    EXPECT_EQ(notificationName(ZephNotificationName::connectionRequested),
              "ZephVPNConnectionRequestedNotification");
    EXPECT_EQ(notificationName(ZephNotificationName::vpnState), "ZephVPNStateNotification");
    EXPECT_EQ(notificationName(ZephNotificationName::sdkInitialized), "ZephSDKInitialized");
    EXPECT_EQ(notificationName(ZephNotificationName::transmittedPackets),
              "ZephManagerTransmittedPackets");
}

TEST(ConnectionContext, RawTextsMatchTheCaseNamesExactly) {
    EXPECT_EQ(fromRawValue<SelectedInterface>("SwitchServer"), SelectedInterface::SwitchServer);
    // The lookup is case-sensitive: one lower-case first letter already makes the text unknown.
    EXPECT_EQ(fromRawValue<SelectedInterface>("switchServer"), std::nullopt);
    EXPECT_EQ(fromRawValue<ConnectVia>("DedicatedIp"), ConnectVia::DedicatedIp);
    EXPECT_EQ(fromRawValue<SelectedInterfaceScreen>("None"), SelectedInterfaceScreen::None);
    EXPECT_EQ(rawValue(ConnectionInitiatedBy::AutoConnectOnLaunch), "AutoConnectOnLaunch");
}

TEST(ConnectionId, IsTheShortestTextOfTheSecondsSince2001) {
    using namespace std::chrono;
    // 978307200 is the start of 2001 in Unix seconds. The added 694224000250 ms are 694224000.250
    // s, and the shortest text drops the last zero, giving 694224000.25.
    const system_clock::time_point moment =
        system_clock::time_point(seconds(978307200)) + milliseconds(694224000250);
    EXPECT_EQ(makeConnectionId(moment), "694224000.25");
    const auto now = makeConnectionId();
    // Stays 0 if the id does not parse as a number, which makes the comparison below fail.
    double parsed = 0;
    std::from_chars(now.data(), now.data() + now.size(), parsed);
    EXPECT_GT(parsed, 694224000.0);
}

class LastConnectedServerCodeTest : public storetest::StoreTest {};

TEST_F(LastConnectedServerCodeTest, IsTheStoredServersCodeOrNothing) {
    EXPECT_EQ(lastConnectedServerCode(), std::nullopt);
    AppPreferences preferences;
    preferences.setLastConnection(AppPreferences::LastConnection{
        SelectedInterface::List, ConnectVia::City, SelectedInterfaceScreen::Location,
        ConnectionInitiatedBy::User,
        std::make_shared<ZephBPC::Server>("1001", "Berlin", ZephBPC::ServerType::City, "DE"),
        std::nullopt});
    EXPECT_EQ(lastConnectedServerCode(), "DE");

    // A record with an unknown context text no longer reads, so there is no code.
    defaults().set(AppPreferences::key("lastConnection"),
                   storetest::bytes(R"({"selectedInterface": "List", "connectVia": "Town",
        "selectedInterfaceScreen": "Location", "connectionInitiatedBy": "User",
        "server": {"id": "1", "type": 1, "host": "", "code": "DE", "name": "B", "latency": 0,
                   "favorite": false, "ip": ""}})"));
    EXPECT_FALSE(preferences.lastConnection());
    EXPECT_EQ(lastConnectedServerCode(), std::nullopt);
}

} // namespace
