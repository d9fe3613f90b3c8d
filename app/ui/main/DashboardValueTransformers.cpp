/*
 * Turns loosely typed dashboard values into display text and registers the two conversions by
 * name. They differ on unusable input: the server name gives an empty std::any, the date an empty
 * string.
 */
#include "app/ui/main/DashboardValueTransformers.h"

#include "app/core/LanguageLocale.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/ui/main/ConnectionLocationModel.h"

#include <QDate>

namespace DashboardValueTransformers {

std::any connectingServerName(const std::any& value) {
    if (auto name = ConnectionLocationModel::serverDisplayName(value))
        return *name;
    return {};
}

std::any addonDate(const std::any& value) {
    const auto* text = std::any_cast<std::string>(&value);
    if (!text)
        return std::string();
    const QDate date = QDate::fromString(QString::fromStdString(*text), QStringLiteral("yyyy-MM-dd"));
    // A text in the right form can still name no real day, such as a 30th of February, and ends
    // here too.
    if (!date.isValid())
        return std::string();
    return languageLocale().toString(date, QStringLiteral("dd MMM, yyyy")).toStdString();
}

void registerAll(ValueTransformerRegistry& registry) {
    registry.setValueTransformer(connectingServerName, "ConnectingServerNameValueTransformer");
    registry.setValueTransformer(addonDate, "AddonDateTransformer");
}

} // namespace DashboardValueTransformers
