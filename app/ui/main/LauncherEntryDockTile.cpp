/*
 * Publishes the badge label as a numeric count over D-Bus. A new label is first kept by the base
 * tile, then parsed as a whole number and broadcast in a signal that names the desktop entry, with
 * no reply awaited.
 */
#include "app/ui/main/LauncherEntryDockTile.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <charconv>
#include <cstdint>

namespace {

// The label as a count; nothing for any text that is not a whole positive number.
std::optional<std::int64_t> countOf(const std::optional<std::string>& label) {
    if (!label || label->empty())
        return std::nullopt;
    std::int64_t count = 0;
    const char* end = label->data() + label->size();
    const auto [rest, error] = std::from_chars(label->data(), end, count);
    // "12a" stops before the end, "0" and "-3" are below 1, and a number too large for 64 bits
    // sets an error.
    if (error != std::errc() || rest != end || count < 1)
        return std::nullopt;
    return count;
}

} // namespace

LauncherEntryDockTile::LauncherEntryDockTile(QDBusConnection connection, std::string desktopEntry)
    : connection_(std::move(connection)), desktopEntry_(std::move(desktopEntry)) {}

std::string LauncherEntryDockTile::applicationURI() const {
    return "application://" + desktopEntry_ + ".desktop";
}

void LauncherEntryDockTile::setBadgeLabel(const std::optional<std::string>& label) {
    // Kept even without a bus, so badgeLabel() still answers with the latest label.
    DockTile::setBadgeLabel(label);
    if (!connection_.isConnected())
        return;
    const auto count = countOf(label);
    QVariantMap properties;
    // An unusable or absent label sends 0 with count-visible false, which tells the launcher to
    // hide an earlier count.
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count.value_or(0)));
    properties.insert(QStringLiteral("count-visible"), count.has_value());
    auto signal = QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface),
                                             QStringLiteral("Update"));
    signal << QString::fromStdString(applicationURI()) << properties;
    connection_.send(signal);
}
