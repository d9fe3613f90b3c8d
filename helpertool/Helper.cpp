/*
 * Runs the daemon's poll loop, which owns the connections and is where their state changes. A new
 * connection is first checked away from the loop; once it has passed, its frames are read, parsed
 * and turned into commands. Simple commands are answered in place, while those that need nft or
 * systemctl become jobs on one of two queues. Results of checks and jobs come back by ticket and
 * are matched to the connection if it still exists. Jobs touch no connection: they build a
 * Response and return its messages, and share only the firewall state, the owner record and the
 * trace summaries.
 */
#include "helpertool/Helper.h"

#include "helpertool/CodesignCheck.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperLog.h"
#include "helpertool/HelperProtocol.h"
#include "helpertool/HelperRequest.h"
#include "helpertool/NetworkLink.h"
#include "helpertool/RuleTextParser.h"
#include "helpertool/ServerRoute.h"
#include "platform/posix/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::json::Json;

namespace {

// A client that stops reading its answers is dropped rather than buffered without end.
constexpr std::size_t maxPendingOutput = std::size_t(8) << 20;

// What a refusal names when a request has no command word to name.
constexpr std::string_view requestWord = "request";

// Connections accepted in one turn of the loop before the open ones are served again, so a
// flood of connects cannot starve them.
constexpr int acceptsPerTurn = 64;

// A client's requests wait while this much of its answers is still unread.
constexpr std::size_t outputHighWater = std::size_t(256) << 10;

// The kernel records these credentials when the client connects, so a uid the client takes on
// later does not show here.
std::optional<ucred> peerCredentials(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials;
}

} // namespace

void Helper::Response::sendLog(std::string_view text) {
    messages_.push_back({{HelperProtocol::logWithStdErrKey, std::string(text)}});
}

// Has to be the last message of an answer: finishJobs inserts its note about a replaced change
// just before the final message.
void Helper::Response::reply(Json value) {
    messages_.push_back({{HelperProtocol::replyKey, Json::array({std::move(value)})}});
}

void Helper::Response::replyMinusOne(std::string_view why) {
    sendLog(why);
    reply(-1);
}

// Status 0 is replied without a log line, -1 means the tool never ran, and any other status is
// explained first and then replied as it is. For example, tool "nft", status 1 and doing "loading
// the rules" give "nft ended with status 1 loading the rules", followed by the reply 1.
void Helper::Response::replyExitStatus(std::string_view command, std::string_view tool,
                                       std::string_view doing, int status) {
    if (status == -1) {
        replyMinusOne(HelperProtocol::failure(command, std::string(tool) + " could not be run"));
        return;
    }
    if (status != 0)
        sendLog(HelperProtocol::failure(command, std::string(tool) + " ended with status " +
                                                     std::to_string(status) + " " +
                                                     std::string(doing)));
    reply(status);
}

// Only appends to the connection's output; sending is left to flush. Each message is copied so
// that the request's id can be put on it without changing the caller's. The limit is tested after
// appending, so one answer may overshoot it before the connection is marked closed, and then what
// is still unsent is lost.
void Helper::deliver(Connection& connection, std::optional<std::int64_t> id,
                     const HelperQueue::Messages& messages) {
    for (Json message : messages) {
        if (id)
            message[HelperProtocol::idKey] = *id;
        connection.output += platform::ipc::encodeFrame(platform::json::dump(message));
    }
    if (connection.output.size() > maxPendingOutput)
        connection.closed = true;
}

// ownership_ takes its path from packetFilter_, so packetFilter_ has to be declared before it in
// the class. The suffix is added to the file name without a separator: a rule file "rules" gets
// its owner recorded in "rules.owner" beside it.
Helper::Helper(platform::UniqueFd listener, Settings settings)
    : listener_(std::move(listener)), packetFilter_(std::move(settings.packetFilter)),
      systemctl_(std::move(settings.systemctl)), idleExit_(settings.idleExit),
      authorization_(std::move(settings.clientGroup)),
      ownership_(std::filesystem::path(packetFilter_.ruleFilePath()) += ".owner"),
      connectionRefusals_({"refused", "connection", ""}, EventSummary::AtOnce::firstOfInterval,
                          settings.summaryInterval),
      requestRefusals_({"refused", "request", ""}, EventSummary::AtOnce::firstOfInterval,
                       settings.summaryInterval),
      acceptedConnections_({"accepted", "more connection", ""},
                           EventSummary::AtOnce::firstOfEachUser, settings.summaryInterval),
      expiredConnections_({"closed", "more connection", " without a complete request in time"},
                          EventSummary::AtOnce::firstOfEachUser, settings.summaryInterval),
      replacedChanges_({"let", "more waiting change", " give way to later ones"},
                       EventSummary::AtOnce::firstOfEachUser, settings.summaryInterval),
      listings_(settings.summaryInterval), stop_(std::move(settings.stop)),
      peerIdentification_(settings.peerIdentification) {
    HelperLog::traceAndLog("@Helper Init");
    // Checked once, without tracing each step.
    HelperLog::Capture quiet;
    ownSigners_ = CodesignCheck::ownCodeSigningCertificates(ownSignatureError_);
    // The daemon keeps running without its own certificates, but isValid then refuses every client
    // with this error.
    if (!ownSigners_)
        HelperLog::console("Code signing check failed with error: " + ownSignatureError_);
}

// Each turn fills the poll list, waits, serves the open connections, collects finished checks and
// jobs, drops what has ended and only then accepts. fds[i] belongs to connections_[i], so
// connections_ must not grow or shrink between filling the list and the end of the serving loop;
// the steps that may run earlier only set flags. Returns 0 after a stop signal or the idle time, 1
// when poll fails.
int Helper::run() {
    for (;;) {
        auto now = Clock::now();
        // A connection whose check still runs holds the daemon too.
        if (shouldQuit_ && connections_.empty() && now >= quitAt_)
            break;
        bool anyReady = false;
        std::vector<pollfd> fds;
        for (const auto& connection : connections_) {
            // A request that already sits in the decoder is invisible to poll, so a ready
            // connection makes the timeout 0.
            const bool ready = connection->ready();
            anyReady = anyReady || ready;
            // Nothing more is read while received requests wait for their turn, and nothing at
            // all before the connection's check has passed. A connection the loop has nothing
            // to do with is left out, so that its hang-up does not wake the loop while its last
            // request is on a queue.
            short events = connection->closing || connection->decoder.hasFrame() ? 0 : POLLIN;
            if (!connection->output.empty())
                events |= POLLOUT;
            // poll ignores an entry with a negative descriptor and reports nothing for it. The
            // entry stays in the list to keep the indexes of fds and connections_ in step.
            fds.push_back(
                {connection->checked && events ? connection->socket.get() : -1, events, 0});
        }
        // Rounded up, because rounding down would turn the last fraction of a millisecond into a
        // timeout of 0 and make the loop spin: 0.4 ms left waits 1 ms. A time already past gives a
        // negative value, which the call below raises to 0.
        const auto timeout =
            anyReady ? 0
                     : std::chrono::ceil<std::chrono::milliseconds>(nextWakeUp(now) - now).count();
        // The fixed entries are found by their distance from here: checks at 0, changes at 1,
        // status at 2, stop at 3. The listener has to stay the last one, as fds.back() is taken
        // for it below; a new entry belongs before it, with the distances adjusted.
        const std::size_t checksAt = fds.size();
        fds.push_back({checks_.readyFd(), POLLIN, 0});
        fds.push_back({changes_.readyFd(), POLLIN, 0});
        fds.push_back({status_.readyFd(), POLLIN, 0});
        fds.push_back({stop_.get(), POLLIN, 0});
        // A full house leaves new connections waiting in the listening socket's queue.
        const bool accepting = connections_.size() < maxConnections;
        if (accepting)
            fds.push_back({listener_.get(), POLLIN, 0});
        // An interrupted wait is no failure: the turn goes on with no descriptor marked ready, and
        // still handles buffered requests, deadlines and due lines.
        if (::poll(fds.data(), fds.size(), int(std::max<long>(timeout, 0))) < 0 && errno != EINTR) {
            HelperLog::trace(std::string("poll: ") + std::strerror(errno));
            return 1;
        }
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            Connection& connection = *connections_[i];
            if (!connection.checked)
                continue;
            const short revents = fds[i].revents;
            // A hang-up or an error is handled by reading too, because recv then returns the bytes
            // that are left, the end of the stream or the error itself.
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && !connection.closing &&
                !connection.decoder.hasFrame())
                receive(connection);
            // Called even when poll reported nothing for this connection, as earlier reads may
            // have left whole requests in the decoder.
            serve(connection);
            // Output that serve has just produced is tried at once instead of waiting for another
            // poll to report the socket writable.
            if (revents & POLLOUT || !connection.output.empty())
                flush(connection);
        }
        if (fds[checksAt].revents & POLLIN)
            finishChecks();
        if (fds[checksAt + 1].revents & POLLIN)
            finishJobs(changes_);
        if (fds[checksAt + 2].revents & POLLIN)
            finishJobs(status_);
        if ((fds[checksAt + 3].revents & POLLIN) && stopAsked())
            break;
        now = Clock::now();
        // Marking, removing and accepting come in this order so that the places of expired
        // connections no longer count in slotRefusal when new clients are judged.
        closeExpiredConnections(now);
        removeClosedConnections();
        if (accepting && (fds.back().revents & POLLIN))
            acceptConnections();
        now = Clock::now();
        for (EventSummary* summary : summaries_)
            summary->writeDue(now);
        listings_.writeDue(now);
    }
    // Both ways out of the loop come through here; without this, events counted since the last
    // line would go untold.
    for (EventSummary* summary : summaries_)
        summary->writePending();
    listings_.writePending();
    HelperLog::trace("@Helper Main Running");
    return 0;
}

// A failed or short read does not count as a stop, and the loop goes on. The name comes without
// its prefix, so SIGTERM arrives as "TERM" and is traced as "SIGTERM"; a number without a name is
// traced as "SIG?".
bool Helper::stopAsked() {
    signalfd_siginfo signal{};
    if (::read(stop_.get(), &signal, sizeof signal) != ssize_t(sizeof signal))
        return false;
    const char* name = ::sigabbrev_np(int(signal.ssi_signo));
    HelperLog::traceAndLog(std::string("@Helper stopping on SIG") + (name ? name : "?"));
    return true;
}

// Gives the earliest moment at which the loop has something to do without any descriptor becoming
// ready, and at the latest one shouldQuitCheckInterval from now. With a deadline in 200 ms and a
// summary line due in 50 ms, it is at most 50 ms away.
Helper::Clock::time_point Helper::nextWakeUp(Clock::time_point now) const {
    auto wakeUp = now + shouldQuitCheckInterval;
    if (shouldQuit_ && connections_.empty())
        wakeUp = std::min(wakeUp, quitAt_);
    for (const auto& connection : connections_) {
        // Has to leave out the same connections as closeExpiredConnections. A passed deadline on
        // which nothing acts would make the timeout 0 in turn after turn.
        if (!connection->waitsForDaemon())
            wakeUp = std::min(wakeUp, connection->deadline);
    }
    for (const EventSummary* summary : summaries_) {
        if (const auto due = summary->due())
            wakeUp = std::min(wakeUp, *due);
    }
    if (const auto due = listings_.due())
        wakeUp = std::min(wakeUp, *due);
    return wakeUp;
}

void Helper::acceptConnections() {
    for (int turn = 0; turn < acceptsPerTurn && connections_.size() < maxConnections; ++turn) {
        platform::UniqueFd socket(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        // An interrupted call or a client that gave up while queued costs only this attempt. Any
        // other error ends the turn, including the usual one that says no client is waiting.
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        const auto peer = peerCredentials(socket.get());
        if (!peer) {
            connectionRefusals_.note(std::nullopt, "no peer credentials", Clock::now());
            continue;
        }
        if (!shouldAcceptNewConnection(peer->uid))
            continue; // closed here: its client sees the end at once
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        connection->uid = peer->uid;
        // Checks and jobs carry this number rather than a pointer, because the connection may be
        // gone when their result arrives.
        connection->ticket = ++lastTicket_;
        ::clock_gettime(CLOCK_BOOTTIME, &connection->acceptedAt);
        // Its time for a request starts when its check has passed.
        connection->deadline = Clock::time_point::max();
        // The check works with the bare descriptor number, which the connection owns. While the
        // loop runs it stays open for that long: an unchecked connection is not read and has no
        // deadline that can pass, so nothing removes it before finishChecks has its outcome.
        const PeerProcess::Connection peerConnection{connection->socket.get(),
                                                     connection->acceptedAt, peerIdentification_};
        checks_.submit(connection->uid, connection->ticket,
                       [this, peerConnection, uid = peer->uid] {
                           // Holds back what the check traces. The lines travel with the outcome,
                           // and finishChecks decides whether they are written.
                           HelperLog::Capture capture;
                           HelperLog::traceAndLog("@Helper listener(_ listener: NSXPCListener");
                           ClientChecks::Outcome outcome;
                           outcome.refusal = isValid(uid, peerConnection);
                           outcome.lines = capture.take();
                           return outcome;
                       });
        connections_.push_back(std::move(connection));
    }
}

// Settles the connections whose check has ended. A refused one is only counted with its reason,
// its captured lines being dropped, and is closed without ever being marked as checked. An
// accepted one is polled for requests from the next turn on.
void Helper::finishChecks() {
    for (auto& [ticket, outcome] : checks_.takeFinished()) {
        const auto found = std::find_if(
            connections_.begin(), connections_.end(),
            [ticket = ticket](const auto& connection) { return connection->ticket == ticket; });
        if (found == connections_.end())
            continue;
        Connection& connection = **found;
        if (outcome.refusal) {
            connectionRefusals_.note(connection.uid, std::move(*outcome.refusal), Clock::now());
            connection.closed = true; // never served: leaves the quit rule alone
            continue;
        }
        // True for the user's first accepted connection of an interval, whose lines are then
        // written in full; further ones are merely counted.
        if (acceptedConnections_.note(connection.uid, {}, Clock::now())) {
            HelperLog::write(outcome.lines);
            HelperLog::traceAndLog("@Helper self.isValid(connection YES");
        }
        connection.checked = true;
        connection.deadline = Clock::now() + frameTimeout;
        // A client that arrives while the daemon is about to end keeps it running.
        shouldQuit_ = false;
    }
}

// Judges whether `uid` may hold one more connection; those whose check still runs count as well.
// Root is exempt and its connections are left out of `others`. If there were 64 places with 4 kept
// for root, other users could hold 60 together, and the next one would be refused. The user's own
// limit is tested first, so that is the reason given when both are reached.
std::optional<std::string> Helper::slotRefusal(uid_t uid) const {
    if (uid == 0)
        return std::nullopt;
    std::size_t others = 0;
    std::size_t own = 0;
    for (const auto& connection : connections_) {
        if (connection->uid != 0)
            ++others;
        if (connection->uid == uid)
            ++own;
    }
    if (own >= maxConnectionsPerUser)
        return "uid " + std::to_string(uid) + " already holds " + std::to_string(own) +
               " connections";
    if (others >= maxConnections - connectionsKeptForRoot)
        return "the places left are kept for root";
    return std::nullopt;
}

// Runs on the loop and so must not wait for a user lookup. knownRefusal has two layers: the outer
// one is empty when no answer is kept, the inner one when the user is known to be allowed. Both
// come down to "no refusal yet" here, and isValid asks again in full. A refusal is counted here,
// so the caller only has to drop the socket.
bool Helper::shouldAcceptNewConnection(uid_t uid) {
    // A user already known to be refused is refused at once, leaving no trace of its own; one
    // whose answer is not kept is looked up on its check thread.
    auto refusal = authorization_.knownRefusal(uid).value_or(std::nullopt);
    if (!refusal)
        refusal = slotRefusal(uid);
    if (refusal) {
        connectionRefusals_.note(uid, std::move(*refusal), Clock::now());
        return false;
    }
    return true;
}

// Runs as a connection's check, away from the loop; nothing returned means the client is accepted.
// ownSigners_ and ownSignatureError_ are set in the constructor and only read here.
std::optional<std::string> Helper::isValid(uid_t uid, const PeerProcess::Connection& peer) {
    // Who the peer is comes first; looking it up may wait on a directory service.
    if (auto refusal = authorization_.refusal(uid))
        return refusal;
    // Starts with the constructor's error, so that the reason is filled in when there are no
    // certificates to compare with.
    std::string error = ownSignatureError_;
    std::optional<bool> matches;
    if (ownSigners_)
        matches = CodesignCheck::codeSigningMatches(peer, *ownSigners_, error, signatures_);
    // A check that could not be made refuses just as a mismatch does; only the reason differs.
    if (!matches)
        return "code signing check failed: " + error;
    if (!*matches)
        return "signed with another key";
    return std::nullopt;
}

// The busy test keeps one request of a connection under way at a time, so its answers leave in the
// order of its requests. The output test looks at what is pending before the request is served:
// 262143 bytes let one more through, 262144 do not.
bool Helper::Connection::ready() const {
    return checked && !closed && !busy && decoder.hasFrame() && output.size() < outputHighWater;
}

// Gives a finished job's messages to everyone who waited for it, which may be several requests.
// Each waiter gets them under its own request id, and a waiter that is gone does not keep the
// others from theirs.
void Helper::finishJobs(HelperQueue& queue) {
    for (const auto& finished : queue.takeFinished()) {
        for (const auto& waiter : finished.waiters) {
            const auto found =
                std::find_if(connections_.begin(), connections_.end(), [&](const auto& connection) {
                    return connection->ticket == waiter.ticket;
                });
            if (found == connections_.end())
                continue; // gone meanwhile
            Connection& connection = **found;
            connection.busy = false;
            // The time the job took is not charged to the client: its time for the next request
            // starts now.
            connection.deadline = Clock::now() + frameTimeout;
            // Copied for each waiter, since one whose change was replaced gets an extra line: log,
            // reply becomes log, note, reply.
            HelperQueue::Messages messages = finished.messages;
            if (waiter.replaced && !messages.empty()) {
                // Told just before the reply, which is the later request's, as a refusal is.
                messages.insert(messages.end() - 1,
                                Json{{HelperProtocol::logWithStdErrKey,
                                      HelperProtocol::replaced(waiter.command)}});
            }
            deliver(connection, waiter.id, messages);
            flush(connection);
        }
    }
}

void Helper::receive(Connection& connection) {
    // One read a turn: what a client sends beyond it waits in the socket, not in the daemon.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(connection.socket.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                connection.closed = true;
            return;
        }
        // The client has finished sending but may still read. `closing` stops further reads while
        // requests already received are answered and sent; `closed`, set on an error above, drops
        // the connection with whatever is pending.
        if (n == 0) {
            connection.closing = true;
            return;
        }
        connection.decoder.append(std::string_view(buffer, std::size_t(n)));
        return;
    }
}

// Answers up to requestsPerTurn buffered requests, so one busy client cannot hold up the rest.
// ready() is asked again before each, which ends the loop as soon as a request has gone to a queue
// or too much output is unread.
void Helper::serve(Connection& connection) {
    for (int served = 0; served < requestsPerTurn && connection.ready(); ++served) {
        if (auto frame = connection.decoder.next()) {
            dispatchCommand(connection, *frame);
            // A whole request buys time for the next one. If this one went to a queue, finishJobs
            // sets the deadline anew.
            connection.deadline = Clock::now() + frameTimeout;
            continue;
        }
        if (connection.decoder.broken()) {
            // An oversized frame: answer it, then nothing on this stream can be trusted.
            Response response;
            response.replyMinusOne(
                HelperProtocol::refusal(requestWord, "larger than a request may be"));
            deliver(connection, std::nullopt, response.take());
            // Stops reading but lets the refusal go out; removeClosedConnections then drops the
            // connection once its output is empty.
            connection.closing = true;
        }
        return;
    }
}

// Sends as much as the socket takes. If 100 bytes are pending and send takes 60, the other 40 move
// to the front and are tried again; once the socket is full they wait for POLLOUT. MSG_NOSIGNAL
// matters because writing to a client that has gone would otherwise raise SIGPIPE, which by
// default ends the process.
void Helper::flush(Connection& connection) {
    while (!connection.output.empty() && !connection.closed) {
        const ssize_t n = ::send(connection.socket.get(), connection.output.data(),
                                 connection.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                connection.closed = true;
            return;
        }
        connection.output.erase(0, std::size_t(n));
    }
}

// Only marks the connections; removeClosedConnections takes them out. Bytes of an unfinished
// request do not move the deadline, since receive leaves it alone, so a client cannot hold its
// place by sending a request slowly.
void Helper::closeExpiredConnections(Clock::time_point now) {
    for (const auto& connection : connections_) {
        if (!connection->closed && !connection->waitsForDaemon() && now >= connection->deadline) {
            if (expiredConnections_.note(connection->uid, {}, now))
                HelperLog::trace("@Helper closed a connection without a complete request in time");
            connection->closed = true;
        }
    }
}

// A closed connection goes at once. A closing one stays until nothing is owed to it: no job under
// way, no output unsent and no whole request left to serve. If two served clients are connected,
// the first to leave changes nothing and the second starts the idle time.
void Helper::removeClosedConnections() {
    const auto gone = [](const std::unique_ptr<Connection>& connection) {
        return connection->closed ||
               (connection->closing && !connection->busy && connection->output.empty() &&
                (connection->decoder.broken() || !connection->decoder.hasFrame()));
    };
    // Only clients that were served count for the quit rule; refused peers never do.
    const auto served = [](const std::unique_ptr<Connection>& connection) {
        return connection->checked;
    };
    const auto servedBefore = std::count_if(connections_.begin(), connections_.end(), served);
    std::erase_if(connections_, gone);
    const auto servedAfter = std::count_if(connections_.begin(), connections_.end(), served);
    // Both counts are needed. Testing only for no served client left would move quitAt_ forward on
    // every turn, and the idle time would never run out.
    if (servedBefore > 0 && servedAfter == 0) {
        shouldQuit_ = true;
        quitAt_ = Clock::now() + idleExit_;
    }
}

// Answers a request in up to two parts: what is known at once is delivered here, and a job's
// messages follow through finishJobs under the same id. A frame that cannot be parsed has no id to
// answer with, so its refusal carries none.
void Helper::dispatchCommand(Connection& connection, const std::string& frame) {
    const auto parsed = parseHelperRequest(frame);
    Response response;
    if (!parsed) {
        requestRefusals_.note(connection.uid, "Couldn't read file.", Clock::now());
        response.replyMinusOne(
            HelperProtocol::refusal(requestWord, "not a request the helper reads"));
        deliver(connection, std::nullopt, response.take());
        return;
    }
    if (parsed->arguments.empty()) {
        response.replyMinusOne(HelperProtocol::refusal(requestWord, "no command word"));
        deliver(connection, parsed->id, response.take());
        return;
    }
    response.sendLog("connectWithPaths - - - " + parsed->arguments.front());
    auto work = runCommand(connection.uid, response, parsed->arguments);
    deliver(connection, parsed->id, response.take());
    if (!work)
        return;
    // The connection's next request waits until this one is answered.
    connection.busy = true;
    // submit stands first in the condition, so the job is handed over in any case. Only when it
    // reports that a waiting change gave way is the event counted, and the user's first of an
    // interval is traced in full.
    if (work->queue->submit({connection.ticket, parsed->id, parsed->arguments.front()},
                            std::move(work->job), work->key) &&
        replacedChanges_.note(connection.uid, {}, Clock::now()))
        HelperLog::trace("@Helper a waiting change of uid " + std::to_string(connection.uid) +
                         " gives way to its later one");
}

// Either completes the answer in `response` and returns nothing, or returns the work that will
// complete it. Jobs run after this call has returned, so they capture copies of the uid, owner and
// parameter rather than references to the request.
std::optional<Helper::Work> Helper::runCommand(uid_t uid, Response& response,
                                               const std::vector<std::string>& arguments) {
    const std::string& word = arguments[0];
    const std::string* parameter = arguments.size() > 1 ? &arguments[1] : nullptr;
    // Two commands may name the owner of the kill switch they are about.
    std::optional<uid_t> owner;
    // The assignment in the last line is intended: it fills `owner` for these two commands and
    // refuses a parameter that names no user. Without the refusal, a malformed id would leave
    // `owner` empty, which means "no particular owner" further on.
    if (parameter &&
        (word == HelperProtocol::disableFirewall || word == HelperProtocol::isAnyFirewallEnabled) &&
        !(owner = HelperProtocol::ownerToMatch(*parameter))) {
        response.replyMinusOne(HelperProtocol::refusal(word, "its parameter is not a user's id"));
        return std::nullopt;
    }
    // Whose kill switch is loaded is root's to ask; anyone else asks about its own.
    if (owner && uid != 0 && *owner != uid && word == HelperProtocol::isAnyFirewallEnabled) {
        requestRefusals_.note(uid,
                              "isAnyFirewallEnabled refused: uid " + std::to_string(uid) +
                                  " asked about the kill switch of uid " + std::to_string(*owner),
                              Clock::now());
        response.replyMinusOne(
            HelperProtocol::refusal(word, "a user may ask only about its own kill switch"));
        return std::nullopt;
    }
    if (word == HelperProtocol::getVersion) {
        response.sendLog("connectWithPaths - - - CFBundleShortVersionString ");
        response.reply(HelperInfo::CFBundleShortVersionString);
    } else if (word == HelperProtocol::enableFirewall && parameter) {
        return enableFirewall(uid, response, *parameter);
    } else if (word == HelperProtocol::disableFirewall) {
        // Whether the user may remove the loaded table is decided inside the job, by
        // changeRefusal. The uid is given as the key, as in enableFirewall, while the status jobs
        // and the unloading have none.
        return Work{&changes_, [this, uid, owner] { return removeKillSwitch(uid, owner); }, uid};
    } else if (word == HelperProtocol::isVPNFirewallEnabled && parameter) {
        response.sendLog("firewallEnabled");
        // `parameter` points into the request's arguments, which do not outlive the dispatch, so
        // the pattern is copied into the job.
        return Work{&status_,
                    [this, uid, pattern = *parameter] {
                        Response answer;
                        checkRulesContain(answer, uid, checkPfEnabled(), pattern);
                        return answer.take();
                    },
                    std::nullopt};
    } else if (word == HelperProtocol::isAnyFirewallEnabled) {
        response.sendLog("anyFirewallEnabled");
        return Work{&status_,
                    [this, owner] {
                        Response answer;
                        // 0 means a table is loaded, 1 that there is none, 2 that nft could not
                        // tell. The owner is compared only for 0, so a 2 is passed on and not
                        // mistaken for "none".
                        int status = checkPfEnabled();
                        // Asked for one user's: a table of another (or of nobody known) is not.
                        if (status == 0 && owner && ownership_.owner() != owner)
                            status = 1;
                        answer.sendLog("Any enabled result: " + std::to_string(status) + "\n");
                        answer.reply(status);
                        return answer.take();
                    },
                    std::nullopt};
    } else if (word == HelperProtocol::unloadAndInstallHelper) {
        if (uid != 0) {
            requestRefusals_.note(uid,
                                  "unloadAndInstallHelper refused: only root may unload the helper",
                                  Clock::now());
            response.replyMinusOne(
                HelperProtocol::refusal(word, "only root may unload the helper"));
            return std::nullopt;
        }
        return Work{&changes_, [this] { return unloadHelper(); }, std::nullopt};
    } else if (word == HelperProtocol::enableFirewall ||
               word == HelperProtocol::isVPNFirewallEnabled) {
        // Reached only without a parameter, as the branches above take both commands when there is
        // one.
        response.replyMinusOne(HelperProtocol::refusal(word, "its parameter is missing"));
    } else {
        response.replyMinusOne(HelperProtocol::refusal(word, "not a command of the helper"));
    }
    return std::nullopt;
}

// Judges the text on the loop, so an unusable one is answered at once and takes no place on the
// queue. What depends on the system's state, such as routes and the present owner, is left to
// loadKillSwitch, since it may change while the job waits.
std::optional<Helper::Work> Helper::enableFirewall(uid_t uid, Response& response,
                                                   const std::string& ruleText) {
    response.sendLog("enableFirewall");
    // Only the kill switch's own rules are loaded, regenerated from the values the text carries.
    std::string problem;
    const auto parameters = parseKillSwitchRuleText(ruleText, &problem);
    const auto rules = parameters ? zephhelper::killSwitchRuleText(*parameters) : std::nullopt;
    if (!rules) {
        requestRefusals_.note(uid, "enableFirewall refused: " + problem, Clock::now());
        response.replyMinusOne(HelperProtocol::refusal(HelperProtocol::enableFirewall, problem));
        return std::nullopt;
    }
    return Work{&changes_,
                [this, uid, parameters = *parameters, rules = *rules] {
                    return loadKillSwitch(uid, parameters, rules);
                },
                uid};
}

// Decides whether `uid` may replace or remove the loaded table; with `onlyOf`, the table must also
// be that user's unless none is loaded. Root passes unasked only without `onlyOf`. If root asks to
// remove only the one of uid 1001 while that of uid 1002 is loaded, it is refused. The result has
// two texts: `traced` for the daemon's summary, `told` for the client.
std::optional<Helper::Refusal> Helper::changeRefusal(uid_t uid, std::optional<uid_t> onlyOf) {
    if (uid == 0 && !onlyOf)
        return std::nullopt;
    // A table whose presence cannot be told counts as loaded.
    std::string listing;
    const int status = state_.tableStatus(listing);
    const auto owner = ownership_.owner();
    // Status 1 is the one case that counts as no table. `onlyOf` holds a value when it is
    // compared, so a table whose owner is unknown does not match it.
    if (KillSwitchOwnership::mayChange(uid, status != 1, owner) &&
        (!onlyOf || status == 1 || owner == onlyOf))
        return std::nullopt;
    const std::string whose = owner ? "uid " + std::to_string(*owner) : "an unknown owner";
    const std::string who =
        onlyOf ? "uid " + std::to_string(uid) + " asked to remove the kill switch of uid " +
                     std::to_string(*onlyOf) + " only, and the one loaded is of " + whose
               : "uid " + std::to_string(uid) + " may not change the kill switch of " + whose;
    if (status == 2) {
        // What nft said, once for as long as it says the same.
        listings_.write(ListingTrace::Kind::tables, listing, state_.changes());
        const std::string why = "nft cannot list the tables";
        return Refusal{who + ": " + why,
                       "whether the kill switch is on, and whose it is, cannot be told: " + why};
    }
    return Refusal{who, HelperProtocol::anotherUsersKillSwitch};
}

// Gives the reason why these parameters must not be loaded, or nothing. It looks at the machine's
// routes and links as they are now, which is why it runs in the job just before loading.
// loadKillSwitch both traces the text and tells it to the client.
std::optional<std::string>
Helper::routeRefusal(const zephhelper::KillSwitchParameters& parameters) {
    const std::string& tunnel = parameters.tunnelInterface;
    std::string problem;
    const auto route = parameters.serverAddress.empty()
                           ? std::nullopt
                           : ServerRoute::to(parameters.serverAddress, problem);
    // No route (offline, or none of the address's family) leaves the server's address unjudged.
    if (route && route->kind == ServerRoute::Kind::broadcast)
        return parameters.serverAddress + " is a broadcast address here, not a server's";
    if (route && route->kind == ServerRoute::Kind::multicast)
        return parameters.serverAddress + " is a multicast address, not a server's";
    // Without a tunnel name there is only the server's address to judge, which is done by now.
    if (tunnel.empty())
        return std::nullopt;
    // The tunnel carries everything once it is up, but never the route to its own server: an
    // interface that does would let all traffic through as "the tunnel".
    if (route && route->interface == tunnel)
        return "the tunnel " + tunnel + " is the interface that leads to " +
               parameters.serverAddress;
    // Nor is it ever a network link, whichever link the server is routed through: everything
    // that leaves by that link would pass as "the tunnel". A tunnel that does not exist yet, or
    // is a tunnel device, is taken, so an enable before the network is back still works.
    problem.clear();
    const auto kind = NetworkLink::of(tunnel, problem);
    // Unlike a missing route, a link that cannot be identified refuses, because a network link
    // taken for the tunnel would let its traffic past the kill switch.
    if (!kind)
        return "what the tunnel " + tunnel + " is cannot be told: " + problem;
    if (*kind == NetworkLink::Kind::ethernet)
        return "the tunnel " + tunnel + " is an Ethernet or wireless link, not a tunnel device";
    return std::nullopt;
}

// Runs as a job and goes from refusals to lasting steps: judge the route and the owner, write the
// rule file, have nft check it, record the owner as pending, load, then settle the record. Each
// early return therefore leaves the loaded table untouched.
HelperQueue::Messages Helper::loadKillSwitch(uid_t uid,
                                             const zephhelper::KillSwitchParameters& parameters,
                                             const std::string& rules) {
    Response response;
    const auto refuse = [&](const std::string& traced, const std::string& told) {
        requestRefusals_.note(uid, "enableFirewall refused: " + traced, Clock::now());
        response.replyMinusOne(HelperProtocol::refusal(HelperProtocol::enableFirewall, told));
        return response.take();
    };
    // Unlike a refusal, which is counted in the summary, a failure is traced in full each time, in
    // the same words the client gets.
    const auto fail = [&](const std::string& what) {
        const std::string text = HelperProtocol::failure(HelperProtocol::enableFirewall, what);
        HelperLog::trace(text);
        response.replyMinusOne(text);
        return response.take();
    };
    if (const auto refusal = routeRefusal(parameters))
        return refuse(*refusal, *refusal);
    // Asked here and not when the request came in, since another user's change may have been
    // carried out while this job waited.
    if (const auto refusal = changeRefusal(uid))
        return refuse(refusal->traced, refusal->told);
    // Written only after both refusals have been ruled out, so a refused request leaves the rule
    // file as it was.
    if (const auto failure = packetFilter_.writeFirewallRules(rules))
        return fail(*failure);
    response.sendLog("- - - writeFirewallRules - - - ");
    int status = packetFilter_.checkFirewallRules();
    // Names the step `status` belongs to, so that the closing reply can say which of the two nft
    // runs failed.
    std::string_view doing = "checking the rules";
    if (status == 0) {
        // The owner is known before the table is loaded, so a daemon that ends in between leaves
        // no table that only root could change.
        const auto previous = ownership_.read();
        // `true` marks the record as pending; it is cleared below once the table is loaded. If the
        // record cannot be written, nothing is loaded.
        if (const auto failure = ownership_.write({uid, true}))
            return fail("the kill switch's owner cannot be recorded: " + *failure);
        status = packetFilter_.loadFirewallRules();
        doing = "loading the rules";
        // Done whatever the status, so that the next status request asks nft again instead of
        // assuming that a failed load changed nothing.
        state_.invalidate();
        // A successful load confirms the new owner, a failed one brings back the earlier record.
        // If uid 1001 owned the table and root's load fails, the record names 1001 again.
        const auto settled =
            status == 0 ? ownership_.write({uid, false}) : ownership_.restore(previous);
        // Only traced: the client still gets nft's status, because that tells whether the rules
        // were loaded.
        if (settled)
            HelperLog::trace("@Helper the kill switch's owner stays recorded as pending: " +
                             *settled);
    }
    response.replyExitStatus(HelperProtocol::enableFirewall, "nft", doing, status);
    return response.take();
}

// Runs as a job. `onlyOf` narrows the removal to one user's table and is empty when the request
// named none; changeRefusal applies both rules before nft is run.
HelperQueue::Messages Helper::removeKillSwitch(uid_t uid, std::optional<uid_t> onlyOf) {
    Response response;
    if (const auto refusal = changeRefusal(uid, onlyOf)) {
        requestRefusals_.note(uid, "disableFirewall refused: " + refusal->traced, Clock::now());
        response.replyMinusOne(
            HelperProtocol::refusal(HelperProtocol::disableFirewall, refusal->told));
        return response.take();
    }
    // The owner is forgotten only after nft has deleted the table. If deleting fails, the table
    // still loaded keeps its owner, and a daemon that ends in between leaves a record without a
    // table rather than a table without an owner.
    const int status = packetFilter_.deleteFirewallRules();
    state_.invalidate();
    if (status == 0)
        ownership_.forget();
    response.replyExitStatus(HelperProtocol::disableFirewall, "nft", "deleting the table", status);
    return response.take();
}

// With --now, systemctl stops the units at once besides disabling them. Both are named because a
// socket unit left active would start the service again at the next connection.
HelperQueue::Messages Helper::unloadHelper() {
    Response response;
    const std::string label = HelperInfo::CFBundleIdentifier;
    response.replyExitStatus(HelperProtocol::unloadAndInstallHelper, "systemctl",
                             "disabling the helper's units",
                             platform::runProcess({systemctl_.string(), "disable", "--now",
                                                   label + ".socket", label + ".service"})
                                 .exitStatus);
    return response.take();
}

// A table without a recorded owner matches no uid, so only root is told of it.
bool Helper::toldOfLoadedTable(uid_t uid) const {
    return uid == 0 || ownership_.owner() == uid;
}

// Returns tableStatus's 0, 1 or 2 unchanged. The listing goes to the trace together with the count
// of ruleset changes learnt so far, as in changeRefusal.
int Helper::checkPfEnabled() {
    std::string listing;
    const int status = state_.tableStatus(listing);
    listings_.write(ListingTrace::Kind::tables, listing, state_.changes());
    return status;
}

// Answers whether the loaded table holds `pattern`, given the `status` from checkPfEnabled. A
// status other than 0 is replied as it is, and the table is then not listed at all.
void Helper::checkRulesContain(Response& response, uid_t uid, int status,
                               const std::string& pattern) {
    // Another user's table is answered as none, and so is one that changed hands while it was
    // listed.
    if (status == 0 && !toldOfLoadedTable(uid))
        status = 1;
    std::string listing;
    int found = status;
    if (status == 0) {
        // Listing may run nft, which takes time in which another user's table can be loaded; hence
        // the second look at the owner, which turns both results into 1.
        found = state_.tableContains(pattern, listing);
        if (!toldOfLoadedTable(uid))
            status = found = 1;
    }
    const std::string resultText = "Enabled result: " + std::to_string(status) + "\n";
    if (status != 0) {
        response.sendLog(resultText);
        response.reply(status);
        return;
    }
    // The table is there but the pattern was not found (1) or the listing failed (2). With 1, the
    // client gets "Enabled result: 0", then "Address present result: 1" and the reply 1; a match
    // is replied as 0 without a log line.
    if (found != 0) {
        listings_.write(ListingTrace::Kind::table, listing, state_.changes());
        response.sendLog(resultText + "Address present result: " + std::to_string(found));
    }
    response.reply(found);
}
