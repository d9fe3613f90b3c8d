#pragma once

#include "helpertool/HelperInfo.h"

#include <string>
#include <string_view>

// The wire between the helper daemon and its clients: length-prefixed frames (see
// platform/ipc/FrameCodec.h) of JSON objects over the helper's Unix-domain socket.
//
//   client -> helper   {"id": n, "arguments": [command word, parameter]}
//   helper -> client   {"id": n, "logWithStdErr": text}     any number, before the reply
//   helper -> client   {"id": n, "reply": [number or text]}  exactly one per request
//
// "id" is optional; when present it must be an integer, and the helper echoes it. A frame that
// repeats a key in an object is not read. A command the helper refuses is answered with -1 after
// a text that says why: the command word, " refused: " and the reason (see `refusal`); helpers
// before this text existed answered the -1 alone.
namespace HelperProtocol {

inline std::string defaultSocketPath() {
    return std::string("/run/") + HelperInfo::CFBundleIdentifier + ".sock";
}

// Where the daemon keeps its rule files: the state folder its systemd unit gives it.
inline std::string defaultRuleDirectory() {
    return std::string("/var/lib/") + HelperInfo::CFBundleIdentifier;
}

inline constexpr const char* idKey = "id";
inline constexpr const char* argumentsKey = "arguments";
inline constexpr const char* replyKey = "reply";
inline constexpr const char* logWithStdErrKey = "logWithStdErr";

inline constexpr const char* getVersion = "getVersion";
inline constexpr const char* enableFirewall = "enableFirewall";
inline constexpr const char* disableFirewall = "disableFirewall";
inline constexpr const char* isVPNFirewallEnabled = "isVPNFirewallEnabled";
inline constexpr const char* isAnyFirewallEnabled = "isAnyFirewallEnabled";
inline constexpr const char* unloadAndInstallHelper = "unloadAndInstallHelper";

inline constexpr const char* refusalMarker = " refused: ";

// The text that tells a client why `command` was refused.
inline std::string refusal(std::string_view command, std::string_view reason) {
    return std::string(command) + refusalMarker + std::string(reason);
}

// The kill switch lives in one nftables table of its own; nothing else is ever touched.
inline constexpr const char* firewallFamily = "inet";
inline constexpr const char* firewallTable = "velmora";

// Largest rule text the helper takes.
inline constexpr std::size_t maxRuleTextSize = 64 * 1024;

// Besides root, only members of this system group may use the helper (the installer creates it
// and adds the user who installed the helper). The daemon's --group option names another.
inline constexpr const char* clientGroup = "velmora";

} // namespace HelperProtocol
