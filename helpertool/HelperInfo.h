#pragma once

#include "platform/bundle/BuildConfig.h"

#include <string>

// The helper's information dictionary. One identifier serves as service name, unit name and
// bundle identifier.
namespace HelperInfo {

inline constexpr const char* CFBundleIdentifier = platform::buildconfig::helperBundleIdentifier;
inline constexpr const char* CFBundleInfoDictionaryVersion = "6.0";
inline constexpr const char* CFBundleName = platform::buildconfig::helperBundleIdentifier;
inline constexpr const char* CFBundleShortVersionString = "1.0.0";
inline constexpr const char* CFBundleVersion = "1";

} // namespace HelperInfo
