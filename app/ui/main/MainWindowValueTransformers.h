#pragma once

#include "app/core/ValueTransformerRegistry.h"

#include <any>

// The main window's nine value transformers. Inputs: a connection state (the integer of a
// ZephConnectionState, or the enum itself), a server (ZephBPC::Server or a shared pointer to
// one), an array (std::vector of std::any, of servers or of strings), a country code (text) or a
// Bool. Texts come back as std::string, images as NamedImage, flags as bool; "no value" is an
// empty std::any.
namespace MainWindowValueTransformers {

inline constexpr const char* vpnStateTextName = "VpnStateTextTransformer";
inline constexpr const char* vpnStateImageName = "VpnStateImageTransformer";
inline constexpr const char* vpnStateButtonTitleName = "VpnStateButtonTitleTransformer";
inline constexpr const char* serverNameName = "ServerNameValueTransformer";
inline constexpr const char* pingLabelName = "PingLabelValueTransformer";
inline constexpr const char* countriesNotEmptyName = "CountriesNotEmptyValueTransformer";
inline constexpr const char* countriesEmptyName = "CountriesEmptyValueTransformer";
inline constexpr const char* flagIdImageName = "FlagIdImageValueTransformer";
inline constexpr const char* favoriteImageName = "FavoriteImageValueTransformer";

// State 0 and 6: "vpn.connected"; 1, 2: "vpn.connecting"; 4: "vpn.disconnecting"; anything else
// (3, 5, out of range, not an integer, no value): "vpn.disconnected". Localised.
std::any vpnStateText(const std::any& value);
// 0, 6: image "Connected"; 1, 2, 4: "Connecting"; anything else: "Disconnected" (no value when
// the image is missing).
std::any vpnStateImage(const std::any& value);
// 3, 4: "vpn.connect"; 0, 1, 2, 5, 6: "vpn.disconnect" (localised); anything else: no value.
std::any vpnStateButtonTitle(const std::any& value);
// City: name ", " code; dedicated IP: the ip; country and fastest server: the name; a non-server:
// no value.
std::any serverName(const std::any& value);
// Dedicated IP: ""; a latency other than 0 and unknown: "<latency>ms"; otherwise (and for a
// non-server) "-----".
std::any pingLabel(const std::any& value);
// True for an array with an element; false for an empty array, no value or a non-array.
std::any countriesNotEmpty(const std::any& value);
// True for an empty array; false for a non-empty array, no value or a non-array.
std::any countriesEmpty(const std::any& value);
// The image named by the lower-cased text; no value for a non-text or an unknown image.
std::any flagIdImage(const std::any& value);
// "LocationsFavoriteFilled" for true; "LocationsFavoriteUnfilled" otherwise.
std::any favoriteImage(const std::any& value);

// Registers the nine under their names, in the order above.
void registerAll(ValueTransformerRegistry& registry);

} // namespace MainWindowValueTransformers
