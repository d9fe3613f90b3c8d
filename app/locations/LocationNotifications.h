#pragma once

// Notifications of the location lists, on the default notification centre.

// The per-user ping setting changed (posted by the general settings); object: the new value as
// a bool.
inline constexpr const char* enablePingChangedNotification = "EnablePingChangedNotification";
// The countries model finished a latency ordering and stored its time; no object.
inline constexpr const char* pingedAtChangedNotification = "PingedAtChangedNotification";
// The ping refresh view asks for new latencies; no object.
inline constexpr const char* refreshPingValuesNotification = "RefreshPingValues";
