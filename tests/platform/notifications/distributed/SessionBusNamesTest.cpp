/*
 * Checks how a bundle identifier turns into a D-Bus name, and how such names are claimed, looked
 * up and released on the session bus. The first test is a plain table of inputs. The second
 * follows one name from free to claimed, claimed again and released, while another connection
 * holds a second name.
 */
#include "platform/notifications/SessionBus.h"
#include "tests/support/SessionBusTest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <unistd.h>

using platform::SessionBus;

TEST(SessionBusNames, BusNameFromBundleIdentifier) {
    // An element that starts with a digit gets an underscore in front, the space and the plus sign
    // each become one, and the empty element between two dots becomes a lone underscore.
    const std::pair<std::string, std::string> cases[] = {
        {"com.velmora.app.mac", "com.velmora.app.mac"},
        {"com.velmora.app.mac.launcher", "com.velmora.app.mac.launcher"},
        {"Com.Velmora.App", "Com.Velmora.App"}, // case is kept
        {"com.velmora-beta.app", "com.velmora-beta.app"},
        {"com.2fa.app", "com._2fa.app"},
        {"com.my app+x.y", "com.my_app_x.y"},
        {"com..app", "com._.app"},
    };
    for (const auto& [identifier, name] : cases)
        EXPECT_EQ(SessionBus::nameForBundleIdentifier(identifier), name) << identifier;
}

class SessionBusNamesTest : public testsupport::SessionBusTest {};

TEST_F(SessionBusNamesTest, ClaimOwnAndReleaseANameAndFailOnOneTakenElsewhere) {
    const std::string pid = std::to_string(::getpid());
    // The process id keeps the names apart when several test processes share a bus.
    const std::string ours = "com.velmora.test.ours_" + pid;
    const std::string theirs = "com.velmora.test.theirs_" + pid;
    ASSERT_TRUE(SessionBus::isAvailable());
    EXPECT_FALSE(SessionBus::nameHasOwner(ours));

    EXPECT_EQ(SessionBus::claimName(ours), std::nullopt);
    EXPECT_TRUE(SessionBus::nameHasOwner(ours));
    EXPECT_EQ(SessionBus::claimName(ours), std::nullopt) << "claiming again keeps it";

    // Another connection (as another process would) holds `theirs`: we cannot take it.
    {
        // A connection opened under its own name is a separate peer on the bus, so its claim
        // counts as another owner's.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
        ASSERT_TRUE(other.isConnected());
        ASSERT_EQ(other.interface()->registerService(QString::fromStdString(theirs)).value(),
                  QDBusConnectionInterface::ServiceRegistered);
        const auto error = SessionBus::claimName(theirs);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, SessionBus::nameTaken);
        EXPECT_TRUE(SessionBus::nameHasOwner(theirs)) << "the owner keeps it";
    }
    // This stands after the block because the connection stays open while a QDBusConnection still
    // refers to it.
    QDBusConnection::disconnectFromBus("other");

    SessionBus::releaseName(ours);
    EXPECT_FALSE(SessionBus::nameHasOwner(ours));
}
