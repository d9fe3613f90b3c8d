#pragma once

#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace helpertest {

// Something other than the helper daemon on the helper's socket, served on a thread of its own,
// for what the real daemon does not do on request: a helper that closes every connection at once
// unanswered (as one installed before this version does with a client it refuses), one that
// takes requests and never answers (or only sends texts), one that hangs before it takes any, or
// one whose answers the test writes.
class StandInHelper {
public:
    // What one request gets: texts ("logWithStdErr"), then the reply's one value.
    struct Answer {
        std::vector<std::string> texts;
        platform::json::Json reply;
    };
    using Answering = std::function<Answer(const std::vector<std::string>& arguments)>;

    enum class Unanswering {
        refusing, // closes every connection as soon as it is accepted
        silent,   // keeps every connection open and reads nothing
        full,     // takes no connection, its listening queue full (filled by its own connects), as
                  // a hung helper's is: a connect waits for room that never comes
    };

    StandInHelper(const std::filesystem::path& socket, Unanswering unanswering);
    // Answers; with `closeFirst`, closes that many connections unanswered first (a helper that
    // restarts closes those it held).
    StandInHelper(const std::filesystem::path& socket, Answering answering,
                  std::size_t closeFirst = 0);
    // Takes requests and, for each, sends a text every `textEvery`, never a reply.
    StandInHelper(const std::filesystem::path& socket, std::chrono::milliseconds textEvery);
    ~StandInHelper();
    StandInHelper(const StandInHelper&) = delete;
    StandInHelper& operator=(const StandInHelper&) = delete;

    // Connections accepted so far.
    std::size_t connections() const;

private:
    enum class Mode { refusing, silent, full, answering, trickling };
    StandInHelper(const std::filesystem::path& socket, Mode mode, Answering answering);
    void fillQueue(const std::filesystem::path& socket);
    void trickle(const std::stop_token& stop, const platform::UniqueFd& connection);
    void serve(const std::stop_token& stop);
    void answer(const std::stop_token& stop, const platform::UniqueFd& connection);

    Mode mode_;
    Answering answering_;
    std::size_t closeFirst_ = 0;
    std::chrono::milliseconds textEvery_{0};
    platform::UniqueFd listener_;
    mutable std::mutex mutex_;
    std::size_t connections_ = 0;
    std::vector<platform::UniqueFd> held_;    // the serving thread's
    std::vector<platform::UniqueFd> fillers_; // the connects that fill a full queue
    std::latch running_{1};                // the serving thread has started
    std::jthread thread_;
};

} // namespace helpertest
