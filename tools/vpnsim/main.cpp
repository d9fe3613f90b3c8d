// vpnsim: runs one session of the simulated VPN engine against an inventory document, or the
// inventory library's database, and prints each callback as it arrives.
//   vpnsim (--inventory FILE | --data DIR) (--country CODE | --city ID | --host NAME | --smart)
//          [--protocol NAME] [--fallback] [--fail-dial CODE]... [--drop-after SECONDS]
//          [--reconnect] [--no-internet] [--hold SECONDS] [--time-scale FACTOR]
// The session: connect; once connected, hold the connection, then disconnect. A scripted drop
// ends it early; with --reconnect the dropped connection is dialled again once. Exit status 0
// when the session ran to its end, 1 when the connect was refused or the attempt failed, 2 on
// bad arguments or an unreadable inventory.
#include "ZephBPC/api/ZephBPCManager.h"
#include "app/connection/ZephBPCLocationResolver.h"
#include "frameworks/ZephSDK/InMemoryLocationResolver.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/log/Log.h"
#include "tools/vpnsim/InventoryFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zephsdk;
using Clock = std::chrono::steady_clock;

// Returns the exit status for bad arguments, so that main can return the call directly.
int usage() {
    std::cerr << "usage: vpnsim (--inventory FILE | --data DIR) (--country CODE | --city ID | "
                 "--host NAME | --smart)\n"
                 "              [--protocol NAME] [--fallback] [--fail-dial CODE]... "
                 "[--drop-after SECONDS]\n"
                 "              [--reconnect] [--no-internet] [--hold SECONDS] "
                 "[--time-scale FACTOR]\n";
    return 2;
}

// The initial values apply to options that are not given. Times are in seconds and are kept
// unscaled here; the time scale is applied where they are used.
struct Options {
    std::string inventory;
    std::string data; // the library's database folder
    std::optional<std::string> country;
    std::optional<std::int64_t> city;
    std::optional<std::string> host;
    bool smart = false;
    std::string protocol = "IKEV";
    bool fallback = false;
    std::vector<std::int64_t> failDials;
    std::optional<double> dropAfter;
    bool reconnect = false;
    bool noInternet = false;
    double hold = 3.0;
    double timeScale = 1.0;
};

// An empty result stands for any kind of bad command line. A repeated option overwrites its
// earlier value, except --fail-dial, which collects its codes in the order given.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches none of the branches that test this,
        // so it falls through to the final else and is rejected.
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--inventory" && hasValue)
                options.inventory = argv[++i];
            else if (arg == "--data" && hasValue)
                options.data = argv[++i];
            else if (arg == "--country" && hasValue)
                options.country = argv[++i];
            else if (arg == "--city" && hasValue)
                options.city = std::stoll(argv[++i]);
            else if (arg == "--host" && hasValue)
                options.host = argv[++i];
            else if (arg == "--smart")
                options.smart = true;
            else if (arg == "--protocol" && hasValue)
                options.protocol = argv[++i];
            else if (arg == "--fallback")
                options.fallback = true;
            else if (arg == "--fail-dial" && hasValue)
                options.failDials.push_back(std::stoll(argv[++i]));
            else if (arg == "--drop-after" && hasValue)
                options.dropAfter = std::stod(argv[++i]);
            else if (arg == "--reconnect")
                options.reconnect = true;
            else if (arg == "--no-internet")
                options.noInternet = true;
            else if (arg == "--hold" && hasValue)
                options.hold = std::stod(argv[++i]);
            else if (arg == "--time-scale" && hasValue)
                options.timeScale = std::stod(argv[++i]);
            else
                return std::nullopt;
        } catch (const std::exception&) {
            // std::stoll and std::stod throw when the text does not start with a number or the
            // number is out of range; both cases count as bad arguments.
            return std::nullopt;
        }
    }
    // Counts the targets so that exactly one is accepted: "--country de --smart" gives 2 and is
    // rejected, and so is a command line with none, which gives 0.
    const int targets = int(options.country.has_value()) + int(options.city.has_value()) +
                        int(options.host.has_value()) + int(options.smart);
    // The two empty() results are equal when both sources are given or neither is, so this
    // comparison demands exactly one of --inventory and --data.
    if (options.inventory.empty() == options.data.empty() || targets != 1 ||
        options.timeScale <= 0 || options.hold < 0 || (options.dropAfter && *options.dropAfter < 0))
        return std::nullopt;
    return options;
}

// Multiplying by a double gives a floating-point duration, and the cast brings it back to the
// engine's own type. A factor of 0.5 turns 2 seconds into 1.
ZephEngineSettings::Duration scaled(ZephEngineSettings::Duration duration, double factor) {
    return std::chrono::duration_cast<ZephEngineSettings::Duration>(duration * factor);
}

// The value passes through a floating-point duration first, so that 0.25 is not cut to zero whole
// seconds before it is converted to the engine's type.
ZephEngineSettings::Duration seconds(double value) {
    return std::chrono::duration_cast<ZephEngineSettings::Duration>(
        std::chrono::duration<double>(value));
}

std::string stateName(ZephVPNState state) {
    switch (state) {
    case ZephVPNState::invalid:
        return "invalid";
    case ZephVPNState::disconnected:
        return "disconnected";
    case ZephVPNState::connecting:
        return "connecting";
    case ZephVPNState::connected:
        return "connected";
    case ZephVPNState::reasserting:
        return "reasserting";
    case ZephVPNState::disconnecting:
        return "disconnecting";
    case ZephVPNState::reconnecting:
        return "reconnecting";
    }
    // The switch has no default, which lets a compiler warn about an enumerator without a case;
    // this line serves values outside the enumeration.
    return "unknown";
}

std::string errorText(const std::optional<platform::Error>& error) {
    if (!error)
        return "no error";
    return "error " + std::to_string(error->code) + " (" + error->message + ")";
}

// Builds a text such as "de, Berlin - host (ip) over IKEV". A missing country, address or IP shows
// as "?", while a missing city or protocol is left out together with its separator.
std::string where(const ZephConnectionDetails& details) {
    std::string text = details.country.value_or("?");
    if (details.city && details.city->name)
        text += ", " + *details.city->name;
    text +=
        " - " + details.serverAddress.value_or("?") + " (" + details.serverIp.value_or("?") + ")";
    if (details.protocol && details.protocol->protocol)
        text += " over " + *details.protocol->protocol;
    return text;
}

// Prints the callbacks and runs the session.
class Session : public ZephManagerDelegate, public std::enable_shared_from_this<Session> {
public:
    Session(Options options, std::shared_ptr<ZephManager> manager)
        : options_(std::move(options)), manager_(std::move(manager)) {}

    // Puts the seconds since the session object was made in front of the line, as in "+1.250s
    // connecting". The steady clock keeps the stamps from jumping when the system time is changed.
    void print(const std::string& line) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "+%.3fs ",
                      std::chrono::duration<double>(Clock::now() - start_).count());
        platform::printLine(stamp + line);
    }

    // Blocks the calling thread until end() has stored a status. The predicate covers both a
    // session that ended before the wait began and a wake-up without cause.
    int waitForEnd() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return exitStatus_.has_value(); });
        return *exitStatus_;
    }

    void zephManagerDidInitialized(ZephManager&) override {
        print("initialized");
        // The first connect is made from here, not from main, so nothing is dialled until the
        // manager has reported that it is initialized.
        connect();
    }
    void zephManagerDidConnecting(Details) override { print("connecting"); }
    void zephManagerDidConnect(Details details) override {
        print("connected to " + where(*details) + ", session " + details->sessionId.value_or("?"));
        // The hold follows the time scale like the engine's delays: the default 3 seconds at a
        // scale of 0.1 become 0.3.
        const double hold = options_.hold * options_.timeScale;
        // The end of the hold is posted to the manager's executor instead of being slept through,
        // so this callback returns at once and a drop can be reported in the meantime. The task
        // keeps a weak pointer and does nothing if the session object is gone by then.
        manager_->executor()->postAfter(
            seconds(hold), [weak = weak_from_this(), session = details->sessionId] {
                auto self = weak.lock();
                if (!self)
                    return;
                auto current = self->manager_->zephConnectionDetails();
                // Disconnects only if the connection this timer was set for is still up. If it has
                // dropped, or a redial has brought a different session id, the timer does nothing;
                // a later connection gets its own timer from its own connect callback.
                if (self->manager_->getCurrentVPNStatus() == ZephVPNState::connected && current &&
                    current->sessionId == session) {
                    self->print("disconnecting");
                    self->manager_->disconnectVPN();
                }
            });
    }
    void zephManagerDidDisconnect(Details details) override {
        switch (details->disconnectionType) {
        case ZephDisconnectionType::dropped:
            print("disconnected: the connection dropped");
            // The flag is set before the redial, so a second drop takes the other path and ends
            // the session instead of dialling again without limit.
            if (options_.reconnect && !reconnected_) {
                reconnected_ = true;
                print("reconnecting");
                manager_->reconnectVPN();
                return;
            }
            return end(0);
        case ZephDisconnectionType::user:
            print(details->isCancelled ? "disconnected: cancelled" : "disconnected: by the user");
            return end(0);
        case ZephDisconnectionType::connectionOverConnection:
            // This connection only makes way for another one, so the session goes on and the main
            // thread is not woken.
            print("disconnected: for another connection");
            return;
        }
    }
    void zephManagerOnUnableToAccessInternet(ZephManager&, Details details) override {
        print("unable to access the internet through " + where(*details));
    }
    void zephManagerOnRedialing(Details details, std::optional<platform::Error> error) override {
        print("redialing after " + details->protocol->protocol.value_or("?") + ": " +
              errorText(error));
    }
    void zephManagerDialErrorReceived(std::optional<platform::Error> error, Details) override {
        print("dial error: " + errorText(error));
        // An error ends the session only once the manager is at rest in the disconnected state. In
        // any other state the attempt is still under way, and a later callback decides how it
        // ends.
        if (manager_->getCurrentVPNStatus() == ZephVPNState::disconnected)
            end(1);
    }

    void stateChanged(ZephVPNState state) {
        print("state " + std::to_string(static_cast<int>(state)) + " (" + stateName(state) + ")");
    }
    // A count that is not available is printed as 0.
    void packets(std::optional<std::uint64_t> in, std::optional<std::uint64_t> out) {
        print("packets: " + std::to_string(in.value_or(0)) + " bytes in, " +
              std::to_string(out.value_or(0)) + " bytes out");
    }

private:
    // Turns the chosen target into connection properties and starts the dial. The country and city
    // models carry just the field that identifies them.
    void connect() {
        auto protocol = std::make_shared<zephcore::ZephProtocol>();
        protocol->protocol = options_.protocol;
        std::shared_ptr<ZephProperties> properties;
        if (options_.country) {
            auto country = std::make_shared<zephcore::ZephCountry>();
            country->country = options_.country;
            properties = ZephProperties::initWithCountry(country, protocol);
        } else if (options_.city) {
            auto city = std::make_shared<zephcore::ZephCity>();
            city->cityId = *options_.city;
            properties = ZephProperties::initWithCity(city, protocol);
        } else if (options_.host) {
            properties = ZephProperties::initWithDedicatedHostName(*options_.host, protocol);
        } else {
            // parse() lets exactly one target through, so with no country, city or host this
            // branch means --smart.
            properties = ZephProperties::initWithProtocol(protocol, {0, 7});
        }
        if (properties)
            properties->enableProtocolSwitch = options_.fallback;
        manager_->setDoCheckInternetConnectivity(true);
        // Acceptance is only printed, as the outcome arrives later through the delegate callbacks.
        // A refusal has to end the session itself, or waitForEnd() could go on waiting for a
        // callback that does not come. Both handlers hold the session weakly because the session
        // owns the manager that is given them.
        manager_->connectWithProperties(
            properties,
            [weak = weak_from_this()](std::optional<std::string> session) {
                if (auto self = weak.lock())
                    self->print("connect accepted, session " + session.value_or("?"));
            },
            [weak = weak_from_this()](std::optional<platform::Error> error) {
                if (auto self = weak.lock()) {
                    self->print("connect refused: " + errorText(error));
                    self->end(1);
                }
            });
    }

    // Stores the exit status and wakes waitForEnd(). The first status wins, so a later call cannot
    // turn a failure into success. The line is printed before the status is set, because from then
    // on the main thread may proceed to shut down. Setting the status under the mutex keeps the
    // wake-up from slipping between the waiter's check and its sleep.
    void end(int status) {
        print("session ended");
        std::lock_guard lock(mutex_);
        if (!exitStatus_)
            exitStatus_ = status;
        ended_.notify_all();
    }

    const Options options_;
    // A strong reference: the manager lives at least as long as the session, including while a
    // callback keeps the session locked.
    const std::shared_ptr<ZephManager> manager_;
    const Clock::time_point start_ = Clock::now();
    // Used only in the disconnect callback, outside the mutex, which guards exitStatus_ alone.
    bool reconnected_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    // Empty while the session runs; having a value is the condition that waitForEnd() waits for.
    std::optional<int> exitStatus_;
};

} // namespace

// Sets up in a fixed order: the source of locations, the engine settings, the manager, the
// scripted faults, the handlers and last the delegate. It then sleeps until the session ends and
// takes things down in the order explained below.
int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options)
        return usage();
    std::shared_ptr<LocationResolver> resolver;
    // Stays null with --inventory, which is why the teardown tests it before stopping it.
    std::shared_ptr<platform::SerialQueue> answers; // the library's main queue
    if (!options->data.empty()) {
        // The library answers on a queue of this tool's own.
        answers = std::make_shared<platform::SerialQueue>("vpnsim-main");
        resolver = std::make_shared<ZephBPCLocationResolver>(
            zephbpc::ZephBPCManager::openOffline({answers, options->data}));
    } else {
        try {
            resolver = std::make_shared<InMemoryLocationResolver>(
                vpnsim::readInventoryCountries(options->inventory));
        } catch (const std::exception& error) {
            std::cerr << "vpnsim: " << error.what() << "\n";
            return 2;
        }
    }

    ZephEngineSettings settings;
    const double scale = options->timeScale;
    // These delays shrink or stretch by the same factor as --hold and --drop-after, so a scripted
    // drop keeps its place relative to them at any speed.
    settings.initializationDelay = scaled(settings.initializationDelay, scale);
    settings.findServerDelay = scaled(settings.findServerDelay, scale);
    settings.dialDelay = scaled(settings.dialDelay, scale);
    settings.disconnectDelay = scaled(settings.disconnectDelay, scale);
    settings.packetsInterval = scaled(settings.packetsInterval, scale);
    settings.resolver = std::move(resolver);

    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = "vpnsim";
    auto manager = ZephManager::create(configuration, settings);
    manager->setZephCredential(ZephCredential::initWithUsername("vpnsim", "vpnsim"));
    // The faults are scripted before the delegate is set, since the delegate's first callback
    // starts the dial they are meant for. Repeated codes are handed over one by one, in
    // command-line order.
    for (auto code : options->failDials)
        manager->testControl().failNextDial(code);
    if (options->dropAfter)
        manager->testControl().dropConnectionAfter(seconds(*options->dropAfter * scale));
    if (options->noInternet)
        manager->testControl().setInternetReachable(false);

    // The manager holds the session weakly only: the delegate, the handlers and the blocks.
    auto session = std::make_shared<Session>(*options, manager);
    std::weak_ptr<Session> weak = session;
    // Capturing the session strongly would close a cycle, as the session owns the manager and the
    // manager would own the session through this handler.
    manager->setStateDidChangedHandler([weak](ZephVPNState state) {
        if (auto s = weak.lock())
            s->stateChanged(state);
    });
    manager->setOnPacketsTransmitted([weak](auto in, auto out) {
        if (auto s = weak.lock())
            s->packets(in, out);
    });
    // Set after both handlers, so that the states and packet counts of the dial started by the
    // delegate have somewhere to go from the beginning.
    manager->setDelegate(session);
    const int status = session->waitForEnd();
    // The callback that ended the session holds the engine, and through its resolver the
    // library, until it returns: let go on that thread while this one exits, the library would
    // close its database just as the process's static destructors do. So the engine's thread
    // stops first, then the queue of the library's answers (an answer holds the resolver while
    // it runs); what is left of the library goes when main returns.
    session.reset();
    ZephManager::shutdown(std::move(manager));
    if (answers)
        answers->stop();
    return status;
}
