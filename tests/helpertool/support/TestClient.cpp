// A small client of the helper daemon for tests and the benchmark:
//   helper-test-client hold SOCKET COUNT SECONDS
//       opens COUNT connections and asks once on each; prints "holding N" with the number N
//       that were answered, then keeps those busy for SECONDS, asking on them each half second,
//       and ends. It asks on all its connections before it reads an answer, so none waits for
//       the others' answers longer than the daemon takes for them, however slow the machine:
//       well within the time the daemon gives a connection for its next request.
//   helper-test-client flood SOCKET SECONDS
//       connects, asks for the version and waits for the answer or the close, over and over for
//       SECONDS; prints how many connections it made.
//   helper-test-client switch SOCKET CONNECTIONS PAIRS RULEFILE
//       opens CONNECTIONS connections and queues PAIRS pairs of enableFirewall (with the rule
//       text in RULEFILE) and disableFirewall on them at once, in turn; prints "answered N of M,
//       K not 0" once every request is answered, the daemon closed a connection or a minute
//       passed.
//   helper-test-client ask SOCKET CONNECTIONS COUNT ARGUMENTS [-- ARGUMENTS ...]
//       sends COUNT requests over CONNECTIONS connections, one to each in turn, taking the
//       argument lists (a command word and its parameters; "--" between two lists) in turn, with
//       up to 64 waiting on a connection at once; prints each distinct answer, its texts and its
//       reply as one JSON object, after how many requests got it, then "unanswered N" once every
//       request is answered, the daemon closed a connection or ten minutes passed.
//   helper-test-client repeat SOCKET SECONDS ARGUMENTS [-- ARGUMENTS ...]
//       on one connection, sends the argument lists in turn, each once the one before has been
//       answered, for SECONDS; prints "answered N, M with -1" once the time is up, or once the
//       daemon closed the connection or left a request unanswered for ten seconds.
// It is small, so the daemon's check of its signature costs little.
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UnixSocket.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const std::string request = platform::ipc::encodeFrame(R"({"arguments": ["getVersion"]})");

// Waits for a reply frame; false when the daemon closes the connection or stays silent.
bool answered(int fd, Clock::time_point deadline) {
    platform::ipc::FrameDecoder decoder;
    for (;;) {
        while (const auto frame = decoder.next()) {
            if (frame->find("\"reply\"") != std::string::npos)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        decoder.append(std::string_view(buffer, std::size_t(n)));
    }
}

bool send(int fd) {
    return ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
}

// Asks once on each connection, then reads the answers: the connections that were answered.
std::vector<platform::UniqueFd> askAll(std::vector<platform::UniqueFd> connections) {
    std::vector<bool> sent;
    for (const auto& connection : connections)
        sent.push_back(send(connection.get()));
    std::vector<platform::UniqueFd> answering;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (sent[i] && answered(connections[i].get(), Clock::now() + 10s))
            answering.push_back(std::move(connections[i]));
    }
    return answering;
}

int hold(const std::string& socket, int count, int seconds) {
    std::vector<platform::UniqueFd> opened;
    for (int i = 0; i < count; ++i) {
        if (auto connection = platform::connectUnixSocket(socket))
            opened.push_back(std::move(connection));
    }
    auto connections = askAll(std::move(opened));
    const std::size_t held = connections.size();
    std::printf("holding %zu\n", held);
    std::fflush(stdout);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(500ms);
        connections = askAll(std::move(connections));
        if (connections.size() != held)
            return 1;
    }
    return 0;
}

int flood(const std::string& socket, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long connections = 0;
    while (Clock::now() < end) {
        const auto fd = platform::connectUnixSocket(socket);
        if (!fd) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        ++connections;
        ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
        answered(fd.get(), Clock::now() + 5s);
    }
    std::printf("%ld\n", connections);
    return 0;
}

int switchPairs(const std::string& socket, int count, int pairs, const std::string& ruleFile) {
    std::ifstream in(ruleFile);
    std::stringstream rules;
    rules << in.rdbuf();
    const auto frame = [](const std::vector<std::string>& arguments) {
        return platform::ipc::encodeFrame(
            platform::json::dump(platform::json::Json{{"arguments", arguments}}));
    };
    const std::string enable = frame({"enableFirewall", rules.str()});
    const std::string disable = frame({"disableFirewall"});

    struct Queued {
        platform::UniqueFd fd;
        std::string requests;
        int expected = 0;
        platform::ipc::FrameDecoder decoder;
    };
    std::vector<Queued> connections(static_cast<std::size_t>(count));
    for (int pair = 0; pair < pairs; ++pair) {
        Queued& connection = connections[static_cast<std::size_t>(pair % count)];
        connection.requests += enable + disable;
        connection.expected += 2;
    }
    for (auto& connection : connections) {
        connection.fd = platform::connectUnixSocket(socket);
        if (!connection.fd)
            return 1;
    }
    // Everything is sent before any answer is read (the requests are small enough for the
    // socket's buffer), so they wait in the daemon all at once.
    for (auto& connection : connections) {
        if (::send(connection.fd.get(), connection.requests.data(), connection.requests.size(),
                   MSG_NOSIGNAL) != ssize_t(connection.requests.size()))
            return 1;
    }
    int answered = 0;
    int notZero = 0;
    const auto deadline = Clock::now() + 60s;
    for (auto& connection : connections) {
        while (connection.expected > 0) {
            if (const auto payload = connection.decoder.next()) {
                const auto message = platform::json::tryParse(*payload);
                if (!message || !message->contains("reply"))
                    continue;
                ++answered;
                --connection.expected;
                notZero += (*message)["reply"] != platform::json::Json::array({0});
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{connection.fd.get(), POLLIN, 0};
            char buffer[65536];
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            const ssize_t n = ::recv(connection.fd.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            connection.decoder.append(std::string_view(buffer, std::size_t(n)));
        }
    }
    std::printf("answered %d of %d, %d not 0\n", answered, 2 * pairs, notZero);
    return 0;
}

int ask(const std::string& socket, int count, long total,
        const std::vector<std::vector<std::string>>& questions) {
    std::vector<std::string> frames;
    for (const auto& arguments : questions)
        frames.push_back(platform::ipc::encodeFrame(
            platform::json::dump(platform::json::Json{{"arguments", arguments}})));
    struct Asking {
        platform::UniqueFd fd;
        std::string output;
        int waiting = 0;
        platform::ipc::FrameDecoder decoder;
        platform::json::Json logs = platform::json::Json::array();
    };
    constexpr int window = 64;
    std::vector<Asking> connections(static_cast<std::size_t>(count));
    for (auto& connection : connections) {
        connection.fd = platform::connectUnixSocket(socket);
        if (!connection.fd)
            return 1;
    }
    std::map<std::string, long> answers;
    long sent = 0;
    long answered = 0;
    const auto deadline = Clock::now() + 10min;
    while (answered < total && Clock::now() < deadline) {
        // One request to each connection in turn, so every connection has some waiting.
        for (bool more = true; more;) {
            more = false;
            for (auto& connection : connections) {
                if (sent < total && connection.waiting < window) {
                    connection.output += frames[static_cast<std::size_t>(sent) % frames.size()];
                    ++connection.waiting;
                    ++sent;
                    more = true;
                }
            }
        }
        std::vector<pollfd> fds;
        for (auto& connection : connections)
            fds.push_back({connection.fd.get(),
                           short(POLLIN | (connection.output.empty() ? 0 : POLLOUT)), 0});
        if (::poll(fds.data(), fds.size(), 1000) < 0)
            return 1;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Asking& connection = connections[i];
            if (fds[i].revents & POLLOUT) {
                const ssize_t n = ::send(connection.fd.get(), connection.output.data(),
                                         connection.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    connection.output.erase(0, std::size_t(n));
            }
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(connection.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                std::printf("unanswered %ld\n", total - answered);
                return 0;
            }
            connection.decoder.append(std::string_view(buffer, std::size_t(n)));
            while (const auto payload = connection.decoder.next()) {
                const auto message = platform::json::tryParse(*payload);
                if (!message)
                    continue;
                if (message->contains("logWithStdErr")) {
                    connection.logs.push_back((*message)["logWithStdErr"]);
                    continue;
                }
                const platform::json::Json answer = {{"logs", connection.logs},
                                                     {"reply", (*message)["reply"]}};
                ++answers[platform::json::dump(answer)];
                connection.logs = platform::json::Json::array();
                --connection.waiting;
                ++answered;
            }
        }
    }
    for (const auto& [answer, times] : answers)
        std::printf("%ld %s\n", times, answer.c_str());
    std::printf("unanswered %ld\n", total - answered);
    return 0;
}

int repeat(const std::string& socket, int seconds,
           const std::vector<std::vector<std::string>>& questions) {
    const auto connection = platform::connectUnixSocket(socket);
    if (!connection)
        return 1;
    platform::ipc::FrameDecoder decoder;
    long answered = 0;
    long minusOne = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (std::size_t next = 0; Clock::now() < end; next = (next + 1) % questions.size()) {
        const std::string frame = platform::ipc::encodeFrame(
            platform::json::dump(platform::json::Json{{"arguments", questions[next]}}));
        if (::send(connection.get(), frame.data(), frame.size(), MSG_NOSIGNAL) !=
            ssize_t(frame.size()))
            break;
        std::optional<platform::json::Json> reply;
        const auto deadline = Clock::now() + 10s;
        while (!reply) {
            if (const auto payload = decoder.next()) {
                const auto message = platform::json::tryParse(*payload);
                if (message && message->contains("reply"))
                    reply = (*message)["reply"];
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{connection.get(), POLLIN, 0};
            char buffer[65536];
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            const ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            decoder.append(std::string_view(buffer, std::size_t(n)));
        }
        if (!reply)
            break;
        ++answered;
        minusOne += *reply == platform::json::Json::array({-1});
    }
    std::printf("answered %ld, %ld with -1\n", answered, minusOne);
    return 0;
}

// Argument lists from `args` on, "--" between two.
std::vector<std::vector<std::string>> argumentLists(const std::vector<std::string>& args,
                                                    std::size_t from) {
    std::vector<std::vector<std::string>> lists(1);
    for (std::size_t i = from; i < args.size(); ++i) {
        if (args[i] == "--")
            lists.emplace_back();
        else
            lists.back().push_back(args[i]);
    }
    return lists;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "hold")
            return hold(args[1], std::stoi(args[2]), std::stoi(args[3]));
        if (args.size() == 3 && args[0] == "flood")
            return flood(args[1], std::stoi(args[2]));
        if (args.size() == 5 && args[0] == "switch")
            return switchPairs(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
        if (args.size() >= 5 && args[0] == "ask")
            return ask(args[1], std::stoi(args[2]), std::stol(args[3]), argumentLists(args, 4));
        if (args.size() >= 4 && args[0] == "repeat")
            return repeat(args[1], std::stoi(args[2]), argumentLists(args, 3));
    } catch (const std::exception&) {
    }
    std::fputs(
        "usage: helper-test-client hold SOCKET COUNT SECONDS | flood SOCKET SECONDS | switch "
        "SOCKET CONNECTIONS PAIRS RULEFILE | ask SOCKET CONNECTIONS COUNT ARGUMENTS [-- "
        "ARGUMENTS ...] | repeat SOCKET SECONDS ARGUMENTS [-- ARGUMENTS ...]\n",
        stderr);
    return 2;
}
