#pragma once

#include "frameworks/ZephHelperFramework/HelperClient.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "frameworks/ZephHelperFramework/ReplyWaits.h"
#include "frameworks/ZephHelperFramework/Unanswered.h"
#include "helpertool/HelperProtocol.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/error/Error.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephhelper {

// The client of the privileged helper daemon: installs it and forwards the kill switch's
// requests to it. Asynchronous operations talk to the daemon one at a time on a queue of their
// own and call their completion exactly once, on that queue's thread (operations still queued
// when a manager is destroyed are dropped; the shared one lives as long as the process).
class FirewallManager {
public:
    using Completion = std::function<void(bool)>;

    // How a switch-off ended.
    enum class SwitchOff {
        done,         // no kill switch of this user's is loaded now (none was, or it went)
        anotherUsers, // refused: the kill switch loaded is another user's
        notDone,      // the helper answered and did not remove it (it failed, or a later request
                      // of the same user took this one's place)
        unanswered,   // no answer
        notSent,      // not sent: no longer wanted when its turn came on the queue
    };

    struct Configuration {
        std::filesystem::path socketPath;
        // Holds the helper to install, "<helper>.sig" and its two systemd units.
        std::filesystem::path helperSourceDir;
        std::filesystem::path installRoot = "/";
        // Run through pkexec as "<installer> install --root R --source S" when not root.
        std::filesystem::path installer;
        std::filesystem::path pkexec = "/usr/bin/pkexec";
        std::filesystem::path systemctl = "/usr/bin/systemctl";
        // Added to the helper's client group by an installation that runs as root (the
        // installer fills in the user who asked for it through pkexec); empty: nobody.
        std::string installMember;
        // Who besides root may own the helper's files that a root installation copies: the user
        // who asked for it.
        uid_t installSourceOwner = 0;
        // Bounds each exchange with the helper, from the connect to the reply.
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
        // The group whose members (and root) the helper serves.
        std::string clientGroup = HelperProtocol::clientGroup;
        // The socket was set at run time (VELMORA_HELPER_SOCKET): an installed helper would not
        // serve it, so installing is refused.
        bool socketSetAtRunTime = false;

        // The system's socket; the helper's files beside the running program, in its
        // installation or its build tree (platform::ProgramLayout), and none anywhere else or
        // where the program cannot trust them.
        static Configuration defaults();
    };

    static FirewallManager& shared();

    explicit FirewallManager(Configuration configuration = Configuration::defaults());
    ~FirewallManager();
    FirewallManager(const FirewallManager&) = delete;
    FirewallManager& operator=(const FirewallManager&) = delete;

    // True when the helper answers with the version this framework ships.
    void helperStatus(Completion completion);
    // Installs the helper (asking for authorisation through pkexec when not root). False with
    // `error` filled when that fails, when the helper's files (or helperctl, when not root) are
    // missing, or when the socket was set at run time.
    bool installHelper(platform::Error* error = nullptr);
    // True when the kill switch's table is loaded.
    void isAnyFirewallEnabled(Completion completion);
    // Whether the kill switch's table is loaded; nothing when that is unknown: a helper whose
    // socket is in place (or was set at run time) did not answer, so a table it loaded may still
    // be there. Without a helper's socket no table can have been loaded: false. With `ownOnly`,
    // whether a kill switch of this user's is loaded (another user's answers false).
    void firewallState(std::function<void(std::optional<bool>)> completion, bool ownOnly = false);
    // A helper should answer: its socket is in place (installed, but perhaps stopped or hung)
    // or was set at run time. Asks no one.
    bool helperShouldAnswer() const;
    // Why the helper did not answer this manager's last request; nothing when it did. A helper
    // that closes the connection unanswered refuses this program (one installed before this
    // version does), or this user, when the group database does not list the user in the
    // helper's group (Configuration::clientGroup), as the helper judges; a member's request is
    // asked once more on a fresh connection first, since a helper that restarts closes its
    // connections too. Asks no one; it holds only inside a completion, where it tells about the
    // request that completion answers (a later request may change it as soon as that returns).
    std::optional<Unanswered> unanswered() const;
    // Removes the kill switch. False when the helper does not, or when a later request of the
    // same user took this one's place before it ran (the helper says so).
    void disableFirewall(Completion completion);
    // The same, telling why it was not removed. With `ownOnly`, the helper removes a kill switch
    // only when it is this user's, also for root (who may otherwise remove any user's). With
    // `stillWanted`, it is asked on the queue just before the request is sent, and a request no
    // longer wanted then is not sent (notSent).
    void switchOff(std::function<void(SwitchOff)> completion, bool ownOnly = false,
                   std::function<bool()> stillWanted = {});
    // Loads the kill switch built from the kill-switch parameters; a non-empty `ipAddress`
    // stands in for their server address. False when the rules cannot be built or loaded, or
    // when a later request of the same user took this one's place.
    void enableFirewall(const std::string& ipAddress, Completion completion);

    // What the kill switch lets through: set by whoever knows the VPN server and tunnel.
    void setKillSwitchParameters(KillSwitchParameters parameters);
    KillSwitchParameters killSwitchParameters() const;
    // What the rules this manager last loaded let through: the parameters they were built from,
    // or the older single-port form a helper that predates the IPsec form took instead.
    KillSwitchParameters loadedKillSwitchParameters() const;

    struct Status {
        bool helperInstalled = false; // the helper answers with the version this framework ships
        bool firewallEnabled = false; // and the kill switch's table is loaded
    };
    // Both answers of helperStatus and isAnyFirewallEnabled, asked on one connection.
    void status(std::function<void(Status)> completion);

    // The helper's version text; nothing when it does not answer.
    void helperVersion(std::function<void(std::optional<std::string>)> completion);

    // Receives the texts the helper sends while it works (standard output by default).
    void setLogHandler(HelperClient::LogHandler handler);

    // For the program's end: from now on no request waits for the helper and no completion runs.
    // The request waiting now ends at once: what it sent stays sent, and a connect still waiting
    // for room in the helper's queue ends unsent. Those still queued are sent before this returns
    // only where the helper takes them at once, and left unanswered, so the queue holds up no
    // exit.
    void stopWaiting();

    const Configuration& configuration() const { return configuration_; }

private:
    // The first of the files an installation needs that is missing (the helper's folder, and
    // helperctl when not root); nothing when all are there.
    std::optional<std::string> missingHelperFile(bool asRoot) const;
    void send(std::vector<std::string> arguments,
              std::function<void(std::optional<HelperClient::Reply>)> done);
    // One request on a connection of its own, on the queue; notes whether the helper refused it.
    // With `stillWanted`, a request the helper closed is asked once more only while it says so;
    // `withdrawn` then tells that it was not.
    std::optional<HelperClient::Reply> ask(const std::vector<std::string>& arguments,
                                           const HelperClient::LogHandler& log,
                                           const std::function<bool()>& stillWanted = {},
                                           bool* withdrawn = nullptr);
    void noteAnswer(bool answered, HelperClient::NoReply whyNone);
    // Whether a request that got `whyNone` is asked once more, on a fresh connection.
    bool asksAgainAfter(HelperClient::NoReply whyNone) const;
    // Why a request got `whyNone`, as the user is told it.
    Unanswered unansweredAfter(HelperClient::NoReply whyNone) const;
    // The log handler set now, for one exchange on the queue.
    HelperClient::LogHandler logHandler() const;

    Configuration configuration_;
    mutable std::mutex mutex_;
    KillSwitchParameters parameters_;
    KillSwitchParameters loaded_;
    std::optional<Unanswered> unanswered_;
    HelperClient::LogHandler logHandler_;
    ReplyWaits waits_;
    platform::SerialQueue queue_{"FirewallManager"};
};

} // namespace zephhelper
