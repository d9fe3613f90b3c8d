/*
 * Answers questions about another process by parsing the text and links the kernel shows under
 * /proc. Liveness, identity and ancestry rest on the stat line as statOf splits it; sockets and
 * connections rest on the links in the process's fd folder. Nothing is kept between calls, so two
 * calls can see different moments.
 */
#include "tests/e2e/ProcessInspection.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace e2e {

namespace {

std::string procFolder(qint64 pid) {
    return "/proc/" + std::to_string(pid);
}

// The fields of /proc/PID/stat after the command (0 the state, 1 the parent, 19 the start
// time); none when the process is gone.
std::vector<std::string> statOf(qint64 pid) {
    std::ifstream stat(procFolder(pid) + "/stat");
    std::string line;
    // The command stands in parentheses and may hold spaces or ")" itself, so the split starts
    // after the last one: "7 (a) b) S 1" gives "S" as field 0 and "1" as field 1.
    if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return {};
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    // Callers index up to 19 after checking only for empty, so a shorter line counts as no
    // process.
    return fields.size() > 19 ? fields : std::vector<std::string>{};
}

} // namespace

ProcessId ProcessId::of(qint64 pid) {
    const auto stat = statOf(pid);
    return {pid, stat.empty() ? std::string() : stat[19]};
}

bool ProcessId::runs() const {
    const auto stat = statOf(pid);
    // An empty start time never matches, as a parsed field has at least one character.
    return !stat.empty() && stat[19] == started && stat[0] != "Z";
}

bool running(qint64 pid) {
    const auto stat = statOf(pid);
    return !stat.empty() && stat[0] != "Z";
}

std::vector<ProcessId> descendantsOf(qint64 pid) {
    // A stat line names only the parent, so one pass over /proc gathers the children by parent
    // first.
    std::multimap<qint64, ProcessId> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Names such as "self" would make stoll throw.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto stat = statOf(std::stoll(name));
        if (!stat.empty())
            children.emplace(std::stoll(stat[1]), ProcessId{std::stoll(name), stat[19]});
    }
    std::vector<ProcessId> found;
    // With 11 and 12 under 10, and 13 under 11, asking for 10 finds 11 and 12, then 13 once 11 is
    // popped; 10 itself is left out.
    std::vector<qint64> parents{pid};
    while (!parents.empty()) {
        const qint64 parent = parents.back();
        parents.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second.pid);
        }
    }
    return found;
}

std::set<std::string> socketsOf(qint64 pid) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procFolder(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        // A descriptor closed since the listing sets the error and is skipped.
        if (!error && target.starts_with("socket:"))
            sockets.insert(target);
    }
    return sockets;
}

std::string descriptorTarget(qint64 pid, int fd) {
    std::error_code error;
    return std::filesystem::read_symlink(procFolder(pid) + "/fd/" + std::to_string(fd), error)
        .string();
}

std::vector<int> inheritableDescriptors(qint64 pid) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procFolder(pid) + "/fd", error)) {
        const std::string fd = entry.path().filename().string();
        // O_CLOEXEC (02000000) among the open flags, in octal.
        std::ifstream info(procFolder(pid) + "/fdinfo/" + fd);
        // "0100002" lacks the bit and is listed; "02100002" has it and is not.
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("flags:") && !(std::stoul(line.substr(6), nullptr, 8) & 02000000))
                found.push_back(std::stoi(fd));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t connectionsTo(qint64 pid, int port) {
    // The tables below cover the process's whole network namespace, so its own inodes pick out its
    // rows.
    const auto sockets = socketsOf(pid);
    std::size_t count = 0;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream in(procFolder(pid) + table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // The port follows the last colon in hexadecimal: "01BB" is 443. State "01" is
            // established.
            const auto colon = remote.rfind(':');
            const bool established = state == "01";
            if (colon != std::string::npos && established &&
                std::stoi(remote.substr(colon + 1), nullptr, 16) == port &&
                sockets.contains("socket:[" + inode + "]"))
                ++count;
        }
    }
    return count;
}

} // namespace e2e
