/*
 * Formats the stored time of the last latency ordering for the ping refresh view, with a fixed
 * text when none is stored.
 */
#include "app/locations/ExploreModel.h"

#include <QDateTime>

#include <chrono>

ExploreModel::ExploreModel(PreservedPreferences preference) : preference(std::move(preference)) {}

std::string ExploreModel::pingedAtText(const QLocale& locale) const {
    const auto pingedAt = preference.pingedAt();
    if (!pingedAt)
        return "N/A";
    // QDateTime takes whole milliseconds here, so any finer fraction is cut off.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(pingedAt->time_since_epoch());
    return locale
        .toString(QDateTime::fromMSecsSinceEpoch(milliseconds.count()),
                  QStringLiteral("MMMM dd, yyyy HH:mm"))
        .toStdString();
}
