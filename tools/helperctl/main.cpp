// A command-line client of the helper daemon, for development and checks.
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/HelperProtocol.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

using zephhelper::FirewallManager;

namespace {

constexpr const char* usageText =
    "usage: helperctl [--socket PATH] [--verbose] COMMAND\n"
    "  version                      print the helper's version\n"
    "  status                       whether the helper answers and the kill switch is on\n"
    "  enable --server ADDRESS [--port N] [--protocol udp|tcp|any|ipsec] [--tunnel INTERFACE]\n"
    "                               switch the kill switch on (ipsec: IKE on UDP 500 and\n"
    "                               4500, and ESP)\n"
    "  disable                      switch the kill switch off\n"
    "  install [--root DIR] [--source DIR]\n"
    "                               install the helper (through pkexec when not root) and add\n"
    "                               the user who asked for it to the helper's client group\n"
    "  uninstall [--root DIR]       remove what install put in place (as root); a Debian\n"
    "                               package's helper serves again\n";

// Returns the exit status for bad usage, so that main can end with "return usage()". Failures
// while carrying out a command give 1 instead.
int usage() {
    std::fputs(usageText, stderr);
    return 2;
}

// The whole text as a number in [minimum, maximum]; nothing for anything else ("51820; x").
std::optional<unsigned long> wholeNumber(const std::string& text, unsigned long minimum,
                                         unsigned long maximum) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading blank or sign for an unsigned value and stops at the first
    // character that is not a digit. For "51820; x" it reads 51820 and leaves `at` on the
    // semicolon, so the comparison with `end` refuses it. A number too large for the type is
    // reported through `ec`.
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || at != end || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// The user who asked for the installation: as root, the one pkexec or sudo names (PKEXEC_UID,
// SUDO_UID), else the one running this. Under pkexec, `name` is that user's name (empty
// otherwise). False, with the variable in `problem`, when such a note cannot be read.
bool installingUser(uid_t& uid, std::string& name, std::string& problem) {
    uid = ::getuid();
    // Without root rights the environment is not consulted, and the real user id is the answer.
    if (::geteuid() != 0)
        return true;
    // PKEXEC_UID is looked at first and wins when both are set. A variable that is set but
    // unusable ends the search with an error; it does not fall through to the next one.
    for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
        const char* text = std::getenv(variable);
        if (!text)
            continue;
        // The upper bound leaves out 0xffffffff, which is uid_t(-1), a value that calls such as
        // chown take to mean "no change".
        const auto value = wholeNumber(text, 0, 0xfffffffe);
        // Null both for text that is not a number and for a number without an account. The record
        // lives in storage owned by the C library, so what is needed from it is copied before
        // returning.
        const passwd* user = value ? ::getpwuid(uid_t(*value)) : nullptr;
        if (!user) {
            problem = std::string("the user in ") + variable + " is unknown";
            return false;
        }
        uid = user->pw_uid;
        if (std::string(variable) == "PKEXEC_UID")
            name = user->pw_name;
        return true;
    }
    // Root with neither variable set, such as a direct root login: the real user id stands.
    return true;
}

// Runs one asynchronous operation and waits for its answer.
template <typename Answer, typename Operation> Answer await(Operation operation) {
    // The callback refers to this local promise, which stays alive because get() blocks until the
    // value is set. The operation must answer exactly once: with no answer this waits forever, and
    // a second set_value throws. An answer given before the operation returns works too, as the
    // future keeps it.
    std::promise<Answer> promise;
    auto answer = promise.get_future();
    operation([&promise](Answer value) { promise.set_value(std::move(value)); });
    return answer.get();
}

} // namespace

int main(int argc, char** argv) {
    FirewallManager::Configuration configuration = FirewallManager::Configuration::defaults();
    bool verbose = false;
    std::string command;
    // Keyed by the name without its dashes; when an option is repeated, the last value wins.
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--verbose") {
            verbose = true;
        } else if (argument.starts_with("--")) {
            // Every option except --verbose takes the next argument as its value, even one that
            // begins with dashes. An option in last place has no value and is a usage error.
            if (i + 1 >= argc)
                return usage();
            options[argument.substr(2)] = argv[++i];
        } else if (command.empty()) {
            command = argument;
        } else {
            return usage();
        }
    }
    // Options are taken out of the map as they are used. Most commands below require the map to be
    // empty, so whatever is left over leads to the usage text.
    if (options.count("socket"))
        configuration.socketPath = options.extract("socket").mapped();
    // For other commands "root" stays in the map, so "status --root /x" ends in the usage text.
    if (command == "install" || command == "uninstall") {
        if (options.count("root"))
            configuration.installRoot = options.extract("root").mapped();
    }
    if (command == "install") {
        if (options.count("source"))
            configuration.helperSourceDir = options.extract("source").mapped();
        std::string problem;
        // Fills in the user id and, under pkexec, the name. This has to happen before the manager
        // is constructed from the configuration below.
        if (!installingUser(configuration.installSourceOwner, configuration.installMember,
                            problem)) {
            std::fprintf(stderr, "installation failed: %s\n", problem.c_str());
            return 1;
        }
    }

    FirewallManager manager(configuration);
    // Why the helper did not make the change asked for (refused, failed or replaced by a later
    // request), when it said.
    const std::string change = command == "enable"    ? HelperProtocol::enableFirewall
                               : command == "disable" ? HelperProtocol::disableFirewall
                                                      : "";
    std::string whyNot;
    // Runs while a request is under way and keeps the latest message that explains a refusal; the
    // enable and disable branches print it after a failure. --verbose affects only the echo, so
    // the reason is found without it.
    manager.setLogHandler([verbose, &change, &whyNot](const std::string& text) {
        if (verbose)
            std::fprintf(stderr, "helper: %s\n", text.c_str());
        if (!change.empty() && HelperProtocol::saysWhyNot(change, text))
            whyNot = text;
    });

    if (command == "version" && options.empty()) {
        const auto version = await<std::optional<std::string>>(
            [&](auto done) { manager.helperVersion(std::move(done)); });
        if (!version) {
            std::fputs("the helper does not answer\n", stderr);
            return 1;
        }
        std::printf("%s\n", version->c_str());
        return 0;
    }
    // The exit status tells only whether the helper is available. A kill switch that is off still
    // gives 0, so scripts have to read the second line for that.
    if (command == "status" && options.empty()) {
        const auto status =
            await<FirewallManager::Status>([&](auto done) { manager.status(std::move(done)); });
        std::printf("helper: %s\nkill switch: %s\n",
                    status.helperInstalled ? "installed" : "not available",
                    status.firewallEnabled ? "enabled" : "disabled");
        return status.helperInstalled ? 0 : 1;
    }
    if (command == "enable") {
        zephhelper::KillSwitchParameters parameters;
        // Indexing gives an empty string for an option that was not passed: a missing --server is
        // caught by the check below, while a missing --tunnel is passed on as an empty interface
        // name.
        parameters.serverAddress = options["server"];
        parameters.tunnelInterface = options["tunnel"];
        // Without these two options the defaults of the parameter structure stay in place.
        if (options.count("protocol"))
            parameters.serverProtocol = options["protocol"];
        if (options.count("port")) {
            // Port 0 is outside the range, and the upper bound of 65535 makes the narrowing to 16
            // bits lossless.
            const auto port = wholeNumber(options["port"], 1, 65535);
            if (!port)
                return usage();
            parameters.serverPort = std::uint16_t(*port);
        }
        if (parameters.serverAddress.empty() || options.size() > 4)
            return usage();
        // Parameters are checked before the helper is contacted, and a problem gives status 2 like
        // other bad arguments.
        if (const auto problem = zephhelper::killSwitchParametersProblem(parameters)) {
            std::fprintf(stderr, "helperctl: %s\n", problem->c_str());
            return 2;
        }
        // Has to come before enableFirewall, which is given only an empty string and none of these
        // parameters.
        manager.setKillSwitchParameters(parameters);
        const bool ok =
            await<bool>([&](auto done) { manager.enableFirewall(std::string(), std::move(done)); });
        std::printf("%s\n", ok ? "kill switch enabled" : "enabling the kill switch failed");
        // The reason goes to standard error, and only if the helper gave one, so standard output
        // keeps to a single result line.
        if (!ok && !whyNot.empty())
            std::fprintf(stderr, "%s\n", whyNot.c_str());
        return ok ? 0 : 1;
    }
    if (command == "disable" && options.empty()) {
        const bool ok = await<bool>([&](auto done) { manager.disableFirewall(std::move(done)); });
        std::printf("%s\n", ok ? "kill switch disabled" : "disabling the kill switch failed");
        if (!ok && !whyNot.empty())
            std::fprintf(stderr, "%s\n", whyNot.c_str());
        return ok ? 0 : 1;
    }
    if (command == "install" && options.empty()) {
        platform::Error error;
        if (!manager.installHelper(&error)) {
            std::fprintf(stderr, "installation failed: %s\n", error.message.c_str());
            return 1;
        }
        std::printf("helper installed\n");
        // With both helpers present, the user is told which one runs and how to go back to the
        // package's. The package is looked for below the same root that was installed into.
        if (zephhelper::HelperInstaller::packageInstalled(configuration.installRoot))
            std::printf("note: the Debian package's helper (%s) is installed too: the units just "
                        "put in %s take precedence over the package's, so the helper that runs "
                        "is %s; \"helperctl uninstall\" removes them\n",
                        zephhelper::locations::packagedHelperPath,
                        zephhelper::locations::installedUnitDirectory,
                        zephhelper::locations::installedHelperPath);
        return 0;
    }
    if (command == "uninstall" && options.empty()) {
        // Checked up front so that nothing is removed by a user who could not finish; unlike
        // install, this command does not go through pkexec.
        if (::geteuid() != 0) {
            std::fputs("uninstall needs root (sudo helperctl uninstall)\n", stderr);
            return 1;
        }
        zephhelper::HelperInstaller::Layout layout;
        layout.root = configuration.installRoot;
        layout.systemctl = configuration.systemctl;
        // Printed before the error is looked at, so that after a failure halfway the user still
        // sees which files are already gone.
        std::vector<std::filesystem::path> removed;
        const auto error = zephhelper::HelperInstaller::uninstall(layout, &removed);
        for (const auto& file : removed)
            std::printf("removed %s\n", file.c_str());
        if (error) {
            std::fprintf(stderr, "uninstall failed: %s\n", error->message.c_str());
            return 1;
        }
        // Finding nothing to remove is a success, so running uninstall a second time also ends
        // with 0.
        if (removed.empty())
            std::printf("nothing to remove: no helper installed by helperctl below %s\n",
                        layout.root.c_str());
        else if (zephhelper::HelperInstaller::packageInstalled(layout.root))
            std::printf("the Debian package's helper (%s) serves again\n",
                        zephhelper::locations::packagedHelperPath);
        return 0;
    }
    // Reached with no command, an unknown one, or a known one with options it does not take.
    return usage();
}
