#pragma once

#include "app/core/LocationServer.h"
#include "app/core/RawText.h"

// The four analytics context values of every connect request. Each is stored and sent as its
// raw text, which equals the case name.

// The piece of user interface the target came from.
enum class SelectedInterface {
    Recent,
    Favorite,
    SmartConnect,
    Search,
    Recommended,
    List,
    DedicatedIp,
    SwitchServer
};

// The kind of target.
enum class ConnectVia { SmartConnect, Country, City, DedicatedIp };

// The screen the connection was started from.
enum class SelectedInterfaceScreen { Topbar, Dashboard, Location, None };

// Who started the connection.
enum class ConnectionInitiatedBy { AutoReconnect, AutoConnectOnLaunch, User };

template <> struct RawTexts<SelectedInterface> {
    static constexpr std::array<std::string_view, 8> values = {
        "Recent",      "Favorite", "SmartConnect", "Search",
        "Recommended", "List",     "DedicatedIp",  "SwitchServer"};
};
template <> struct RawTexts<ConnectVia> {
    static constexpr std::array<std::string_view, 4> values = {"SmartConnect", "Country", "City",
                                                               "DedicatedIp"};
};
template <> struct RawTexts<SelectedInterfaceScreen> {
    static constexpr std::array<std::string_view, 4> values = {"Topbar", "Dashboard", "Location",
                                                               "None"};
};
template <> struct RawTexts<ConnectionInitiatedBy> {
    static constexpr std::array<std::string_view, 3> values = {"AutoReconnect",
                                                               "AutoConnectOnLaunch", "User"};
};

// The kind of target of a row, wherever a screen connects to one.
inline ConnectVia connectVia(LocationServer::ServerType type) {
    switch (type) {
    case LocationServer::ServerType::Country:
        return ConnectVia::Country;
    case LocationServer::ServerType::City:
        return ConnectVia::City;
    case LocationServer::ServerType::FastestServer:
        return ConnectVia::SmartConnect;
    case LocationServer::ServerType::DedicatedIp:
        return ConnectVia::DedicatedIp;
    }
    return ConnectVia::SmartConnect;
}
