// A messages collection of the size real use reaches, 12,000 messages in the cloud: signed in,
// quit, and started again, the program's window keeps answering all along, and its list shows
// the first messages soon after the sign-in (and after the new start's window shows).
//
// How the answering is measured: a thread of the test's own asks the program's main thread for
// its process id through the widget driver (a call on the journey's bus that the program's event
// loop answers), one question 20 ms after the other answer, from the sign-in (or the new start's
// first window) until the program has settled (its processor time stood still for two seconds, at
// least ten seconds after the first rows showed); the longest wait for an answer is the longest
// time the window did not answer, give or take those 20 ms. The bound is the one users were
// promised, 0.5 s (in a sanitizer's build, as many times longer as its program is slower). The
// suite runs this row alone (tests/e2e/CMakeLists.txt), as a desktop runs the program beside no
// test suite; the machine's other load gets no allowance.

#include "tests/e2e/JourneyFixture.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/SessionBusTest.h"

#include <QJsonArray>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::succeeded;

constexpr int messageCount = 12000;
// The program of a sanitizer's build runs several times slower: its bounds are as many times
// longer.
constexpr auto longestSilence = testsupport::scaledForSanitizer(500ms);
constexpr auto firstRowsWithin = testsupport::scaledForSanitizer(10s);
// Far beyond the bounds above: only so that the figures can be measured and told.
constexpr auto patience = std::chrono::minutes(6);

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Asks the program's main thread for its process id, one question after the other, on a thread
// and a bus connection of its own; keeps the longest wait for an answer and when it began.
class AnswerWatch {
public:
    explicit AnswerWatch(const std::string& busAddress)
        : started_(Clock::now()), thread_([this, busAddress] { watch(busAddress); }) {}
    ~AnswerWatch() { stop(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    Clock::duration longest() const {
        std::lock_guard lock(mutex_);
        return longest_;
    }
    std::string summary() const {
        std::lock_guard lock(mutex_);
        std::ostringstream text;
        text << questions_ << " questions; the longest wait for an answer "
             << std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count()
             << " ms, from " << std::chrono::duration<double>(longestFrom_ - started_).count()
             << " s into the watch";
        return text.str();
    }

private:
    void watch(const std::string& busAddress) {
        e2e::AppDriver driver(busAddress);
        while (!stopping_) {
            const auto asked = Clock::now();
            driver.call({{"op", "pid"}});
            const auto answered = Clock::now();
            {
                std::lock_guard lock(mutex_);
                ++questions_;
                if (answered - asked > longest_) {
                    longest_ = answered - asked;
                    longestFrom_ = asked;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    const Clock::time_point started_;
    mutable std::mutex mutex_;
    Clock::duration longest_{};
    Clock::time_point longestFrom_{};
    int questions_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class ManyMessages : public e2e::JourneyFixture {
protected:
    // The messages, written where devservice keeps its cloud documents, which it reads again.
    void seedMessages() {
        const fs::path folder = home / "service" / "cloud" / "nc_mac";
        fs::create_directories(folder);
        std::string body;
        while (body.size() < 560)
            body += "Velmora now connects faster on networks that change often. ";
        for (int n = 0; n < messageCount; ++n) {
            const std::string id = std::to_string(n);
            std::ofstream(folder / ("m" + id + ".json"))
                << "{\"fields\": {\"title\": " << cloudText("Message " + id + ": news")
                << ", \"message\": " << cloudText(body) << ", \"category\": " << cloudText("news")
                << ", \"type\": " << cloudText(n % 3 ? "temporary" : "persistant")
                << ", \"icon\": " << cloudText("gift")
                << ", \"cta_primary_title\": " << cloudText("Learn more")
                << ", \"cta_primary_action\": " << cloudText("open_url")
                << ", \"cta_primary_value\": " << cloudText("https://www.velmora.com/news/" + id)
                << ", \"created_at\": {\"timestamp\": {\"seconds\": " << 1700000000 + n
                << ", \"nanos\": 0}}, \"app_version_from\": " << cloudText("0")
                << ", \"app_version_to\": " << cloudText("99") << "}}\n";
        }
        ASSERT_NO_FATAL_FAILURE(restartService({}));
    }

    // The program's processor time so far (user and system), in clock ticks.
    long long processorTicks() const {
        std::ifstream in("/proc/" + std::to_string(appPid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto end = text.rfind(')');
        if (end == std::string::npos)
            return -1;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        long long user = 0, system = 0;
        for (int n = 3; fields >> field; ++n) {
            if (n == 14)
                user = std::stoll(field);
            if (n == 15) {
                system = std::stoll(field);
                break;
            }
        }
        return user + system;
    }

    // Bytes the program has handed to write() so far.
    long long writtenBytes() const {
        std::ifstream io("/proc/" + std::to_string(appPid) + "/io");
        std::string name;
        long long value = 0;
        while (io >> name >> value)
            if (name == "wchar:")
                return value;
        return -1;
    }

    // Until the program's processor time stands still (at most a tenth of a second's use in two
    // seconds), `after` at the earliest.
    ::testing::AssertionResult settles(Clock::time_point after) {
        const long long tick = ::sysconf(_SC_CLK_TCK);
        long long before = processorTicks();
        auto since = Clock::now();
        return becomes(
            [&] {
                if (Clock::now() - since < 2s)
                    return false;
                const long long now = processorTicks();
                const bool still = now - before <= tick / 10 && Clock::now() >= after;
                before = now;
                since = Clock::now();
                return still;
            },
            patience);
    }

    // Opens the Notifications tab until its first rows show; the seconds since `from`.
    double firstRowsAfter(Clock::time_point from) {
        const bool shown = testsupport::processEventsUntil(
            [&] {
                if (!driver.call({{"op", "describe"}, {"name", "notificationRow"}})
                         .value("visible")
                         .toArray()
                         .isEmpty())
                    return true;
                if (driver.control("notificationsTabButton"))
                    driver.click("notificationsTabButton");
                std::this_thread::sleep_for(100ms);
                return false;
            },
            patience);
        EXPECT_TRUE(shown) << driver.shownControls();
        return secondsSince(from);
    }

    // Every line of the analytics spool is a whole record, and it keeps what its queue keeps.
    void expectBoundedSpool() {
        std::ifstream in(home / "data" / "com.velmora.app.mac" / "analytics-events.jsonl");
        int lines = 0, whole = 0;
        for (std::string line; std::getline(in, line); ++lines)
            whole += line.front() == '{' && line.back() == '}';
        std::cout << "the analytics spool holds " << lines << " records\n";
        EXPECT_EQ(whole, lines);
        EXPECT_LE(lines, 2000);
    }

    void tell(const char* run, const AnswerWatch& watch, double firstRows, double settled) {
        std::cout << run << ": first rows " << firstRows << " s, settled " << settled
                  << " s after; " << watch.summary() << "; the program has written "
                  << writtenBytes() / 1000000 << " MB\n";
    }
};

TEST_F(ManyMessages, TheWindowKeepsAnsweringThroughTheSignInAndTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(seedMessages());
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(becomes([&] { return printed("velmora: first window shown"); })) << appOutput();
    {
        AnswerWatch watch(bus.address());
        ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
        const auto signedIn = Clock::now();
        const double firstRows = firstRowsAfter(signedIn);
        ASSERT_TRUE(settles(Clock::now() + 10s));
        watch.stop();
        tell("the sign-in", watch, firstRows, secondsSince(signedIn));
        EXPECT_LE(watch.longest(), longestSilence) << watch.summary();
        EXPECT_LE(firstRows, std::chrono::duration<double>(firstRowsWithin).count());
    }
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    expectBoundedSpool();

    output.clear();
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(becomes([&] { return printed("velmora: first window shown"); })) << appOutput();
    {
        AnswerWatch watch(bus.address());
        const auto started = Clock::now();
        ASSERT_TRUE(shows("appMainView"));
        const double firstRows = firstRowsAfter(started);
        ASSERT_TRUE(settles(Clock::now() + 10s));
        watch.stop();
        tell("the next start", watch, firstRows, secondsSince(started));
        EXPECT_LE(watch.longest(), longestSilence) << watch.summary();
        EXPECT_LE(firstRows, std::chrono::duration<double>(firstRowsWithin).count());
    }
    screenshot("01-next-start", "mainWindow");
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    expectBoundedSpool();
}

} // namespace
