/*
 * Formats the stored time of the last latency measurement for display, asking the preferences
 * again at each call.
 */
#include "app/ui/settings/ExploreModel.h"

#include <QDateTime>
#include <QLocale>

#include <chrono>

ExploreModel::ExploreModel(PreservedPreferences preference) : preference_(std::move(preference)) {}

std::string ExploreModel::pingedAtText() const {
    const auto pingedAt = preference_.pingedAt();
    if (!pingedAt)
        return "N/A";
    // Qt takes whole milliseconds; the cast drops finer ticks.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(pingedAt->time_since_epoch());
    // Without a zone argument, Qt yields local time.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds.count());
    return QLocale().toString(local, QStringLiteral("MMMM dd, yyyy HH:mm")).toStdString();
}
