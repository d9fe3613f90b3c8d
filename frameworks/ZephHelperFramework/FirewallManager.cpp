/*
 * Talks to the helper over its socket to switch the kill switch on and off, ask its state and read
 * the helper's version, and installs the helper. Requests are posted to queue_, where they go out
 * through ask() or a HelperClient, and their completions run there too. Once stopWaiting() has cut
 * waits_, replies are dropped and completions are no longer called. mutex_ guards the parameters,
 * the log handler and the note on why the last request went unanswered; it is not held while the
 * helper is asked or a completion runs. installHelper() does not use the queue and blocks its
 * caller.
 */
#include "frameworks/ZephHelperFramework/FirewallManager.h"

#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/ClientGroup.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "platform/bundle/ProgramLayout.h"
#include "platform/bundle/RuntimeSettings.h"
#include "platform/log/Log.h"
#include "platform/posix/Process.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace zephhelper {

namespace {

// True when the helper answered with the exit status 0.
std::function<void(std::optional<HelperClient::Reply>)>
answeredZero(FirewallManager::Completion completion) {
    // No reply, a text reply and any other status all give false. The explicit 64-bit zero selects
    // the integer alternative of Reply.
    return [completion = std::move(completion)](std::optional<HelperClient::Reply> reply) {
        completion(reply && *reply == HelperClient::Reply(std::int64_t(0)));
    };
}

// One change sent to the helper through `ask`: its texts go to `log`, and the one that tells why
// the change was not made (refused, failed, or replaced by a later request) is kept.
struct ChangeExchange {
    using Ask = std::function<std::optional<HelperClient::Reply>(const std::vector<std::string>&,
                                                                 const HelperClient::LogHandler&)>;

    // Empty when the helper gave no reply; a refusal is a reply, with a status other than 0.
    std::optional<HelperClient::Reply> reply;
    std::optional<std::string> whyNot;

    ChangeExchange(const Ask& ask, const std::vector<std::string>& arguments,
                   const HelperClient::LogHandler& log) {
        // Assigned in the body rather than in an initialiser, because the callback writes whyNot
        // while ask() is still running and whyNot is constructed after reply.
        reply = ask(arguments, [&](const std::string& text) {
            // The request's name comes first in the arguments, so these must not be empty. If
            // several texts tell why, the last one is kept.
            if (HelperProtocol::saysWhyNot(arguments.front(), text))
                whyNot = text;
            if (log)
                log(text);
        });
    }

    // Made as asked: 0, and no word that another request's change was made in its place.
    bool made() const { return !whyNot && reply == HelperClient::Reply(std::int64_t(0)); }
};

// How a switch-off's exchange ended.
FirewallManager::SwitchOff switchOffResult(const ChangeExchange& exchange) {
    using SwitchOff = FirewallManager::SwitchOff;
    // The order matters: a status of 0 with a whyNot text is not made and ends as notDone, and a
    // missing reply counts as unanswered whatever texts came before it.
    if (exchange.made())
        return SwitchOff::done;
    if (!exchange.reply)
        return SwitchOff::unanswered;
    // Another user's kill switch is known only by the exact refusal text, so helper and program
    // must build it from the same HelperProtocol function.
    return exchange.whyNot == HelperProtocol::refusal(HelperProtocol::disableFirewall,
                                                      HelperProtocol::anotherUsersKillSwitch)
               ? SwitchOff::anotherUsers
               : SwitchOff::notDone;
}

} // namespace

FirewallManager::Configuration FirewallManager::Configuration::defaults() {
    Configuration configuration;
    // Whether the socket was set at run time is kept beside its path, since installHelper() then
    // refuses and helperShouldAnswer() expects a reply even without a socket file.
    const auto socketSetAtRunTime = platform::RuntimeSettings().helperSocketPath();
    configuration.socketPath = socketSetAtRunTime.value_or(HelperProtocol::defaultSocketPath());
    configuration.socketSetAtRunTime = socketSetAtRunTime.has_value();
    // Beside the running program only; elsewhere there is nothing to install.
    if (const auto layout = platform::ProgramLayout::running()) {
        // A file that cannot be used is reported and becomes an empty path, which
        // missingHelperFile() later turns into an installation error.
        const auto found = [&layout](const char* installed, const char* inBuildTree) {
            std::string problem;
            auto file = layout->file(installed, inBuildTree, &problem);
            if (!file)
                platform::printLine("The helper's installation cannot use its files: " + problem);
            return file.value_or(fs::path());
        };
        configuration.helperSourceDir =
            found(locations::helperDirInPrefix, locations::helperDirInBuildTree);
        configuration.installer =
            found(locations::helperctlInPrefix, locations::helperctlInBuildTree);
    }
    return configuration;
}

FirewallManager& FirewallManager::shared() {
    // Built on the first call; the language makes that safe when several threads call at once.
    static FirewallManager instance;
    return instance;
}

// Texts from the helper are printed until setLogHandler() puts another handler in place.
FirewallManager::FirewallManager(Configuration configuration)
    : configuration_(std::move(configuration)),
      logHandler_([](const std::string& text) { platform::printLine(text); }) {}

FirewallManager::~FirewallManager() = default;

// Only stores the parameters; rules already loaded stay as they are until the next
// enableFirewall().
void FirewallManager::setKillSwitchParameters(KillSwitchParameters parameters) {
    std::lock_guard lock(mutex_);
    parameters_ = std::move(parameters);
}

KillSwitchParameters FirewallManager::killSwitchParameters() const {
    std::lock_guard lock(mutex_);
    return parameters_;
}

// What the helper last accepted, which can differ from killSwitchParameters() by the server
// address or by the older form. Switching off does not clear it.
KillSwitchParameters FirewallManager::loadedKillSwitchParameters() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

void FirewallManager::setLogHandler(HelperClient::LogHandler handler) {
    std::lock_guard lock(mutex_);
    logHandler_ = std::move(handler);
}

// Returns a copy, so the handler is called without the lock and may itself call setLogHandler().
HelperClient::LogHandler FirewallManager::logHandler() const {
    std::lock_guard lock(mutex_);
    return logHandler_;
}

void FirewallManager::send(std::vector<std::string> arguments,
                           std::function<void(std::optional<HelperClient::Reply>)> done) {
    // The log handler is fetched when the task runs, so a handler set after posting still receives
    // this request's texts.
    queue_.post([this, arguments = std::move(arguments), done = std::move(done)] {
        auto reply = ask(arguments, logHandler());
        if (!waits_.isCut())
            done(std::move(reply));
    });
}

void FirewallManager::stopWaiting() {
    // The cut comes first, so that a task waiting for the helper ends its wait and those behind it
    // skip their completions; the empty sync then waits for the queue.
    waits_.cut();
    queue_.sync([] {});
}

// Sends the request and, when the helper closed the connection, at most once more. An empty result
// with withdrawn set means that stillWanted turned false before the second try; the note on
// unanswered requests is then left as it was. Otherwise the last try decides both the result and
// the note.
std::optional<HelperClient::Reply> FirewallManager::ask(const std::vector<std::string>& arguments,
                                                        const HelperClient::LogHandler& log,
                                                        const std::function<bool()>& stillWanted,
                                                        bool* withdrawn) {
    auto whyNone = HelperClient::NoReply::unreachable;
    const HelperClient client(configuration_.socketPath, configuration_.timeout, &waits_);
    auto reply = client.send(arguments, log, &whyNone);
    if (!reply && asksAgainAfter(whyNone)) {
        if (stillWanted && !stillWanted()) {
            if (withdrawn)
                *withdrawn = true;
            return std::nullopt;
        }
        reply = client.send(arguments, log, &whyNone);
    }
    noteAnswer(reply.has_value(), whyNone);
    return reply;
}

bool FirewallManager::asksAgainAfter(HelperClient::NoReply whyNone) const {
    // A helper that restarts closes the connections it held, as one that refuses this program
    // closes every one: a second close tells the one from the other. A helper that does not
    // serve this user closes them all, whatever is asked.
    return whyNone == HelperClient::NoReply::closed && !waits_.isCut() &&
           !ClientGroup::refusal(::geteuid(), configuration_.clientGroup);
}

void FirewallManager::noteAnswer(bool answered, HelperClient::NoReply whyNone) {
    if (waits_.isCut())
        return; // no reply was waited for
    // Worked out before the lock is taken, so the lock covers only the store. An answer clears the
    // earlier reason.
    const auto why = answered ? std::nullopt : std::optional(unansweredAfter(whyNone));
    std::lock_guard lock(mutex_);
    unanswered_ = why;
}

Unanswered FirewallManager::unansweredAfter(HelperClient::NoReply whyNone) const {
    // Only a closed connection needs the group check; a reply out of form is reported as
    // unreachable, like a socket that cannot be reached.
    switch (whyNone) {
    case HelperClient::NoReply::closed:
        // The helper closes a non-member's connections too; it decides from the group database,
        // not from the groups this session logged in with.
        return ClientGroup::refusal(::geteuid(), configuration_.clientGroup) ? Unanswered::notMember
                                                                             : Unanswered::refuses;
    case HelperClient::NoReply::silent:
        return Unanswered::silent;
    case HelperClient::NoReply::unreachable:
    case HelperClient::NoReply::outOfForm:
        break;
    }
    return Unanswered::unreachable;
}

std::optional<Unanswered> FirewallManager::unanswered() const {
    std::lock_guard lock(mutex_);
    return unanswered_;
}

void FirewallManager::helperVersion(std::function<void(std::optional<std::string>)> completion) {
    send({HelperProtocol::getVersion},
         [completion = std::move(completion)](std::optional<HelperClient::Reply> reply) {
             // A version is a text; an integer reply, such as an error status, gives no version.
             const auto* version = reply ? std::get_if<std::string>(&*reply) : nullptr;
             completion(version ? std::optional<std::string>(*version) : std::nullopt);
         });
}

void FirewallManager::status(std::function<void(Status)> completion) {
    queue_.post([this, completion = std::move(completion)] {
        auto whyNone = HelperClient::NoReply::unreachable;
        const HelperClient client(configuration_.socketPath, configuration_.timeout, &waits_);
        // The order fixes the meaning of the replies: index 0 is the version, index 1 the
        // firewall's state.
        const std::vector<std::vector<std::string>> requests{
            {HelperProtocol::getVersion}, {HelperProtocol::isAnyFirewallEnabled}};
        auto replies = client.sendEach(requests, logHandler(), &whyNone);
        // Only the missing version reply decides on a second try, which then repeats both requests
        // so that the two replies belong together.
        if (!replies[0] && asksAgainAfter(whyNone))
            replies = client.sendEach(requests, logHandler(), &whyNone);
        noteAnswer(replies[0].has_value(), whyNone);
        if (waits_.isCut())
            return;
        Status status;
        // Installed means the very version this program was built with; a helper of another
        // version counts as not installed.
        status.helperInstalled =
            replies[0] == HelperClient::Reply(std::string(HelperInfo::CFBundleShortVersionString));
        // With a helper of another version this is false even if it answered 0 to the second
        // request.
        status.firewallEnabled =
            status.helperInstalled && replies[1] == HelperClient::Reply(std::int64_t(0));
        completion(status);
    });
}

void FirewallManager::helperStatus(Completion completion) {
    helperVersion([completion = std::move(completion)](std::optional<std::string> version) {
        completion(version == HelperInfo::CFBundleShortVersionString);
    });
}

// Blocks until the installation has ended. The error is written only on failure and may be null;
// code 1 stands for a socket set at run time, code 2 for missing files, and a failed authorised
// run passes on its exit status.
bool FirewallManager::installHelper(platform::Error* error) {
    std::optional<platform::Error> failure;
    if (configuration_.socketSetAtRunTime) {
        failure = platform::Error("HelperInstaller", 1,
                                  "the helper's socket is set by VELMORA_HELPER_SOCKET (" +
                                      configuration_.socketPath.string() +
                                      "); an installed helper would not serve it");
    } else if (const auto missing = missingHelperFile(::geteuid() == 0)) {
        failure = platform::Error("HelperInstaller", 2,
                                  "the helper's files are not where this program's installation "
                                  "keeps them: " +
                                      *missing);
    } else if (::geteuid() == 0) {
        HelperInstaller::Layout layout;
        layout.sourceDir = configuration_.helperSourceDir;
        layout.root = configuration_.installRoot;
        layout.systemctl = configuration_.systemctl;
        layout.member = configuration_.installMember;
        layout.sourceOwner = configuration_.installSourceOwner;
        failure = HelperInstaller::install(layout);
    } else {
        platform::ProcessOptions options;
        options.timeout = std::chrono::minutes(5); // the user answers an authorisation prompt
        const auto result =
            platform::runProcess({configuration_.pkexec.string(), configuration_.installer.string(),
                                  "install", "--root", configuration_.installRoot.string(),
                                  "--source", configuration_.helperSourceDir.string()},
                                 options);
        if (result.exitStatus != 0)
            failure = platform::Error("HelperInstaller", result.exitStatus,
                                      "authorised installation failed: " + result.standardError);
    }
    if (failure && error)
        *error = *failure;
    return !failure;
}

// Returns what is missing, as a path or a phrase for the error message, or nothing when all is
// there. Root needs no installer program, since it calls HelperInstaller directly.
std::optional<std::string> FirewallManager::missingHelperFile(bool asRoot) const {
    std::error_code ec;
    const fs::path& source = configuration_.helperSourceDir;
    if (source.empty() || !fs::is_directory(source, ec))
        return source.empty() ? "no folder of the helper's files" : source.string();
    const fs::path& installer = configuration_.installer;
    if (!asRoot && (installer.empty() || !fs::is_regular_file(installer, ec) ||
                    ::access(installer.c_str(), X_OK) != 0))
        return installer.empty() ? "no helperctl" : installer.string();
    return std::nullopt;
}

void FirewallManager::isAnyFirewallEnabled(Completion completion) {
    send({HelperProtocol::isAnyFirewallEnabled}, answeredZero(std::move(completion)));
}

// Gives true or false when the helper replied, and nothing when a helper that should answer did
// not, so that callers can tell off from unknown. Without a socket there is no helper to ask, and
// the state counts as off.
void FirewallManager::firewallState(std::function<void(std::optional<bool>)> completion,
                                    bool ownOnly) {
    std::vector<std::string> request{HelperProtocol::isAnyFirewallEnabled};
    if (ownOnly)
        request.push_back(HelperProtocol::ownerParameter(::geteuid()));
    send(std::move(request),
         [this, completion = std::move(completion)](std::optional<HelperClient::Reply> reply) {
             if (reply)
                 completion(*reply == HelperClient::Reply(std::int64_t(0)));
             else if (helperShouldAnswer())
                 completion(std::nullopt);
             else
                 completion(false);
         });
}

bool FirewallManager::helperShouldAnswer() const {
    // The error code keeps is_socket from throwing; a path that cannot be examined counts as no
    // socket.
    std::error_code ec;
    return configuration_.socketSetAtRunTime || fs::is_socket(configuration_.socketPath, ec);
}

void FirewallManager::disableFirewall(Completion completion) {
    switchOff([completion = std::move(completion)](SwitchOff result) {
        // Every other outcome, from refused to unanswered, becomes false; switchOff() tells them
        // apart.
        completion(result == SwitchOff::done);
    });
}

void FirewallManager::switchOff(std::function<void(SwitchOff)> completion, bool ownOnly,
                                std::function<bool()> stillWanted) {
    std::vector<std::string> request{HelperProtocol::disableFirewall};
    if (ownOnly)
        request.push_back(HelperProtocol::ownerParameter(::geteuid()));
    queue_.post([this, request = std::move(request), completion = std::move(completion),
                 stillWanted = std::move(stillWanted)] {
        // Asked when the task runs, not when it was posted, since the wish may have lapsed while
        // the request waited in the queue.
        bool withdrawn = stillWanted && !stillWanted();
        if (!withdrawn) {
            // A request the helper closed is asked once more only while it is still wanted.
            const ChangeExchange exchange(
                [&](const auto& arguments, const auto& onLog) {
                    return ask(arguments, onLog, stillWanted, &withdrawn);
                },
                request, logHandler());
            if (waits_.isCut())
                return;
            if (!withdrawn)
                return completion(switchOffResult(exchange));
        }
        // Reached when the request was withdrawn, either before the first try or before the second
        // one after the helper had closed the first.
        if (!waits_.isCut())
            completion(SwitchOff::notSent);
    });
}

void FirewallManager::enableFirewall(const std::string& ipAddress, Completion completion) {
    // Copied at the call, so later changes to the parameters do not touch this request. The
    // address given replaces the stored one for this request only; an empty one keeps it.
    KillSwitchParameters parameters = killSwitchParameters();
    if (!ipAddress.empty())
        parameters.serverAddress = ipAddress;
    const auto rules = killSwitchRuleText(parameters);
    if (!rules) {
        // Parameters that give no rules fail without asking the helper, but still through the
        // queue, so the completion is not called from within this call.
        queue_.post([this, completion = std::move(completion)] {
            if (!waits_.isCut())
                completion(false);
        });
        return;
    }
    queue_.post([this, parameters, rules = *rules, completion = std::move(completion)] {
        const HelperClient::LogHandler log = logHandler();
        const ChangeExchange::Ask client = [this](const auto& arguments, const auto& onLog) {
            return ask(arguments, onLog);
        };
        ChangeExchange exchange(client, {HelperProtocol::enableFirewall, rules}, log);
        // A helper older than the IPsec form refuses it without saying why (the helpers since
        // say why before every -1, also when a write of theirs fails); it still takes the form
        // it knows, which lets the port dialled through.
        const auto older = olderForm(parameters);
        // Follows the form last sent, so that loaded_ records what the helper really took.
        KillSwitchParameters loaded = parameters;
        // The older form is tried only after a -1 without a reason. For example, -1 with a text
        // ends here as not made, while a bare -1 sends the older rules, and their reply alone then
        // decides.
        if (exchange.reply == HelperClient::Reply(std::int64_t(-1)) && !exchange.whyNot && older) {
            platform::printLine(
                "the installed helper predates the kill switch's IPsec form: it lets "
                "through UDP port " +
                std::to_string(older->serverPort) + " of " + older->serverAddress +
                " only; reinstall it to admit IPsec whole");
            exchange = ChangeExchange(
                client, {HelperProtocol::enableFirewall, *killSwitchRuleText(*older)}, log);
            loaded = *older;
        }
        if (waits_.isCut())
            return;
        const bool made = exchange.made();
        // On failure loaded_ keeps its earlier value. The lock ends with this block, so the
        // completion may read the loaded parameters without a deadlock.
        if (made) {
            std::lock_guard lock(mutex_);
            loaded_ = std::move(loaded);
        }
        completion(made);
    });
}

} // namespace zephhelper
