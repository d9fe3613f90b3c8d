#pragma once

#include <any>
#include <string>

class ValueTransformerRegistry;

// The dashboard's two value transformers.
namespace DashboardValueTransformers {

// "ConnectingServerNameValueTransformer": a server's display name (a city as "name, code");
// anything else no value.
std::any connectingServerName(const std::any& value);
// "AddonDateTransformer": a "yyyy-MM-dd" text as "dd MMM, yyyy" in the current locale; anything
// else, or a text of another form, the empty text.
std::any addonDate(const std::any& value);

void registerAll(ValueTransformerRegistry& registry);

} // namespace DashboardValueTransformers
