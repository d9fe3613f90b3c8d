#pragma once

#include "helpertool/PacketFilter.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The helper daemon: one event loop that accepts verified clients on the listening socket,
// answers their commands one at a time and ends one second after the last client has gone.
class Helper {
public:
    Helper(platform::UniqueFd listener, PacketFilter packetFilter, std::filesystem::path systemctl);

    // Serves clients until the quit rule ends the loop; the process's exit status.
    int run();

    static constexpr std::chrono::milliseconds shouldQuitCheckInterval{1000};

private:
    struct Connection {
        platform::UniqueFd socket;
        platform::ipc::FrameDecoder decoder;
        std::string output;
        bool closing = false; // no more requests: goes once its output is out
        bool closed = false;
    };

    // One request being answered: its texts and its reply go to the connection that sent it.
    class Request {
    public:
        Request(Connection& connection, std::optional<std::int64_t> id)
            : connection_(connection), id_(id) {}
        void sendLog(std::string_view text);
        void reply(platform::json::Json value);

    private:
        void send(platform::json::Json message);
        Connection& connection_;
        std::optional<std::int64_t> id_;
    };

    void acceptConnections();
    bool shouldAcceptNewConnection(int socket);
    bool isValid(int socket);
    void receive(Connection& connection);
    void flush(Connection& connection);
    void removeClosedConnections();

    void dispatchCommand(Connection& connection, const std::string& frame);
    void runCommand(Request& request, const std::vector<std::string>& arguments);
    void enableFirewall(Request& request, const std::string& ruleText);
    int checkPfEnabled(Request& request);
    void checkRulesContain(Request& request, int status, const std::string& pattern);
    int unloadHelper();

    platform::UniqueFd listener_;
    PacketFilter packetFilter_;
    std::filesystem::path systemctl_;
    std::vector<std::unique_ptr<Connection>> connections_; // in order of acceptance
    bool shouldQuit_ = false;
    std::chrono::steady_clock::time_point quitAt_;
};
