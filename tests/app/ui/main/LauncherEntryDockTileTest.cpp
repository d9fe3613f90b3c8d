/*
 * Checks that the tile turns badge labels into launcher-entry signals on D-Bus. One connection to
 * a private bus carries the tile's signals, and a second, separately named one feeds the listener.
 * The test sets and clears a label, then unpacks the two recorded messages. It ends with a tile
 * whose connection was never opened.
 */
#include "app/ui/main/LauncherEntryDockTile.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SessionBusTest.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Records the launcher-entry signals seen on a bus.
class Listener : public QObject {
    Q_OBJECT
public:
    std::vector<QList<QVariant>> updates;

public slots:
    void update(const QDBusMessage& message) { updates.push_back(message.arguments()); }
};

TEST(LauncherEntryDockTile, AnnouncesTheCountOfItsDesktopEntry) {
    testsupport::ensureCoreApplication();
    testsupport::PrivateBus bus;
    const QString address = QString::fromStdString(bus.address());
    auto listenerBus = QDBusConnection::connectToBus(address, QStringLiteral("launcher-listener"));
    auto tileBus = QDBusConnection::connectToBus(address, QStringLiteral("launcher-tile"));
    Listener listener;
    // Empty service and path match any sender and object, so only the interface and the signal
    // name select what is recorded.
    ASSERT_TRUE(listenerBus.connect(QString(), QString(),
                                    QLatin1String(LauncherEntryDockTile::interface),
                                    QStringLiteral("Update"), &listener,
                                    SLOT(update(QDBusMessage))));
    // The subscription has to be in place before the tile sends, since D-Bus doesn't replay
    // earlier signals to a late listener.
    ASSERT_TRUE(testsupport::roundTrip(listenerBus));
    {
        LauncherEntryDockTile tile(tileBus, "com.velmora.app.mac");
        tile.setBadgeLabel("12");
        tile.setBadgeLabel(std::nullopt);
        EXPECT_EQ(tile.badgeLabel(), std::nullopt);
        // Delivery needs a running event loop; the indexing below relies on both updates having
        // arrived.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return listener.updates.size() == 2; }));

        const auto shown = listener.updates[0];
        EXPECT_EQ(shown[0].toString(), QStringLiteral("application://com.velmora.app.mac.desktop"));
        // A nested map arrives as a packed D-Bus argument, so it needs qdbus_cast.
        const auto properties = qdbus_cast<QVariantMap>(shown[1]);
        EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), 12);
        EXPECT_TRUE(properties.value(QStringLiteral("count-visible")).toBool());
        const auto hidden = qdbus_cast<QVariantMap>(listener.updates[1][1]);
        EXPECT_FALSE(hidden.value(QStringLiteral("count-visible")).toBool());
    }
    // Without a bus the label is kept and nothing fails.
    LauncherEntryDockTile nowhere(QDBusConnection(QStringLiteral("not-connected")), "x");
    nowhere.setBadgeLabel("3");
    EXPECT_EQ(nowhere.badgeLabel(), "3");
    // Qt keeps named connections until they are closed by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("launcher-listener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("launcher-tile"));
}

} // namespace

#include "LauncherEntryDockTileTest.moc"
