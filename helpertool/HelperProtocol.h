#pragma once

#include "helpertool/HelperInfo.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The wire between the helper daemon and its clients: length-prefixed frames (see
// platform/ipc/FrameCodec.h) of JSON objects over the helper's Unix-domain socket.
//
//   client -> helper   {"id": n, "arguments": [command word, parameter]}
//   helper -> client   {"id": n, "logWithStdErr": text}     any number, before the reply
//   helper -> client   {"id": n, "reply": [number or text]}  exactly one per request
//
// "id" is optional; when present it must be an integer, and the helper echoes it. A frame that
// repeats a key in an object is not read.
//
// Every -1 follows a text that says why: the command word, then " refused: " and the reason when
// the helper would not do it (see `refusal`), or " failed: " and what failed when it could not
// (see `failure`); helpers before these texts existed answered the -1 alone. A tool's failing
// exit status, which stays the reply, follows such a failure text too. A change that a
// later change of the same user replaced before it ran gets the later one's reply, after the
// text "<command word> replaced by a later request" (see `replaced`).
//
// "disableFirewall" may carry the owner to match (see `ownerParameter`): the kill switch is then
// removed only when none is loaded or the one loaded is that user's, for root too; otherwise it
// is refused as another user's. "isAnyFirewallEnabled" may carry one too: it then answers 0 only
// when the kill switch loaded is that user's (helpers before it answer for any user's); a user
// other than root may name only itself, and is refused otherwise.
//
// A client other than root learns nothing of another user's kill switch from the status
// questions but what "isAnyFirewallEnabled" without an owner tells (whether any is loaded):
// "isVPNFirewallEnabled" answers it, texts included, as if none were loaded. No client is sent a
// listing of nft's tables or rules; they go to the daemon's trace.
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
inline constexpr const char* failureMarker = " failed: ";
inline constexpr const char* replacedMarker = " replaced by a later request";
// The reason given when a user asks to change a kill switch that another user switched on.
inline constexpr const char* anotherUsersKillSwitch =
    "the kill switch was switched on by another user";

// The text that tells a client why `command` was refused.
inline std::string refusal(std::string_view command, std::string_view reason) {
    return std::string(command) + refusalMarker + std::string(reason);
}

// The text that tells a client what failed while `command` ran.
inline std::string failure(std::string_view command, std::string_view what) {
    return std::string(command) + failureMarker + std::string(what);
}

// The text that tells a client that a later request took the place of its `command`.
inline std::string replaced(std::string_view command) {
    return std::string(command) + replacedMarker;
}

// Whether `text` tells why `command` did not do what was asked: a refusal, a failure or its
// replacement by a later request.
inline bool saysWhyNot(std::string_view command, std::string_view text) {
    if (!text.starts_with(command))
        return false;
    text.remove_prefix(command.size());
    return text.starts_with(refusalMarker) || text.starts_with(failureMarker) ||
           text == replacedMarker;
}

// The parameter of "disableFirewall" or "isAnyFirewallEnabled" that names the owner to match:
// the user's id in decimal.
inline std::string ownerParameter(uid_t owner) {
    return std::to_string(owner);
}

// The owner that such a parameter names: a user's id in decimal, without leading zeros, up to
// the largest one a user can have (the id of all ones names nobody); nothing otherwise.
inline std::optional<uid_t> ownerToMatch(std::string_view parameter) {
    if (parameter.empty() || (parameter.size() > 1 && parameter.front() == '0'))
        return std::nullopt;
    uid_t owner = 0;
    const auto [end, ec] =
        std::from_chars(parameter.data(), parameter.data() + parameter.size(), owner);
    if (ec != std::errc() || end != parameter.data() + parameter.size() || owner == uid_t(-1))
        return std::nullopt;
    return owner;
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
