/*
 * Makes folder trees reachable for a throwaway user, or says in a text why they are not. Access is
 * tested by calling access(2) as that user. Where a folder above a tree is closed, the process
 * moves to a private mount namespace, covers that folder with an empty tmpfs and binds the trees
 * back at their old paths, so no permissions on disk change. A last round of probes then decides
 * the result.
 */
#include "tests/helpertool/unprivileged/TreeAccess.h"

#include "platform/posix/UniqueFd.h"
#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace helpertest {

namespace {

struct Probe {
    fs::path path;
    int mode; // for access(2)
};

// Which of `probes` the user passes, asked as the user.
std::vector<bool> passedAsUser(const ThrowawayUser& user, const std::vector<Probe>& probes) {
    const std::string answers = outputAsUser(user, [&] {
        std::string line;
        for (const Probe& probe : probes)
            line += ::access(probe.path.c_str(), probe.mode) == 0 ? 'y' : 'n';
        writeOutput(line);
    });
    std::vector<bool> passed;
    // A missing letter counts as a failure: three probes with the output "yn" give true, false,
    // false.
    for (std::size_t i = 0; i < probes.size(); ++i)
        passed.push_back(i < answers.size() && answers[i] == 'y');
    return passed;
}

// The first probe the user fails, named; nothing when it passes them all.
std::optional<std::string> firstFailed(const ThrowawayUser& user,
                                       const std::vector<Probe>& probes) {
    const auto passed = passedAsUser(user, probes);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (!passed[i])
            return probes[i].path.string() + " is closed to other users";
    }
    return std::nullopt;
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The uppermost folder above `tree` (or the tree itself) that the user may not search.
std::optional<fs::path> closedFolderAbove(const ThrowawayUser& user, const fs::path& tree) {
    std::vector<Probe> probes;
    fs::path folder = tree.root_path();
    // For /a/b/c this asks about /a, /a/b and /a/b/c. What lies below a closed folder fails too,
    // so the first failure is the uppermost one.
    for (const auto& part : tree.relative_path()) {
        folder /= part;
        probes.push_back({folder, X_OK});
    }
    const auto passed = passedAsUser(user, probes);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (!passed[i])
            return probes[i].path;
    }
    return std::nullopt;
}

// Covers `closed` with an empty folder that everyone may search and mounts each tree below it
// back at its path (from descriptors opened before the cover hid them).
std::optional<std::string> coverAndPutBack(const fs::path& closed,
                                           const std::map<fs::path, platform::UniqueFd>& trees) {
    if (::mount("tmpfs", closed.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return systemError("cannot cover " + closed.string());
    for (const auto& [tree, fd] : trees) {
        fs::path folder = closed;
        // With /a closed and the tree /a/b/c, this makes /a/b and /a/b/c in the cover as mount
        // points. Two trees may share /a/b, so EEXIST is accepted.
        for (const auto& part : tree.lexically_relative(closed)) {
            folder /= part;
            if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                return systemError("cannot make " + folder.string());
        }
        // This link leads to the opened folder itself, though its path now ends in the cover.
        // MS_REC brings along whatever is mounted inside the tree.
        const std::string source = "/proc/self/fd/" + std::to_string(fd.get());
        if (::mount(source.c_str(), tree.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return systemError("cannot mount " + tree.string() + " back in place");
    }
    return std::nullopt;
}

// The trees that lie below no other tree of the list.
std::vector<fs::path> outermost(std::vector<fs::path> trees) {
    // Puts a parent before what lies below it, so comparing with the trees already kept is enough.
    std::sort(trees.begin(), trees.end());
    std::vector<fs::path> kept;
    for (const auto& tree : trees) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const fs::path& outer) {
            // Against /a/b, the tree /a/b/c gives c and is inside, /a/bc gives ../bc and is not,
            // and /a/b itself gives a dot, which drops duplicates.
            const auto relative = tree.lexically_relative(outer);
            return !relative.empty() && *relative.begin() != "..";
        });
        if (!inside)
            kept.push_back(tree);
    }
    return kept;
}

} // namespace

// Call it before starting the processes that are to see the trees, as they inherit the namespace.
// No value means success; a tree that does not exist makes fs::canonical throw instead.
std::optional<std::string> openTreesTo(const ThrowawayUser& user,
                                       const std::vector<fs::path>& trees,
                                       const std::vector<fs::path>& programs) {
    std::vector<fs::path> canonical;
    for (const auto& tree : trees)
        canonical.push_back(fs::canonical(tree));
    canonical = outermost(canonical);

    // The trees below each closed folder.
    std::map<fs::path, std::vector<fs::path>> closed;
    for (const auto& tree : canonical) {
        const auto folder = closedFolderAbove(user, tree);
        if (!folder)
            continue;
        // A cover opens only the folders above a tree; the tree bound back keeps its own
        // permissions.
        if (*folder == tree)
            return tree.string() + " is closed to other users";
        // Each key is the uppermost closed folder, so no key lies below another and no cover hides
        // another.
        closed[*folder].push_back(tree);
    }
    if (!closed.empty()) {
        if (::unshare(CLONE_NEWNS) != 0)
            return systemError(closed.begin()->first.string() +
                               " is closed to other users, and no private mount namespace can "
                               "be made here to open it");
        // Otherwise, where / is a shared mount, the covers would spread to the namespace this
        // process came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemError("cannot keep the mounts of this process private");
        // Opened in the new namespace (a mount of another one cannot be bound), before a cover
        // hides them.
        std::map<fs::path, std::map<fs::path, platform::UniqueFd>> opened;
        for (const auto& [folder, below] : closed) {
            for (const auto& tree : below) {
                platform::UniqueFd fd(::open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!fd)
                    return systemError("cannot open " + tree.string());
                opened[folder].emplace(tree, std::move(fd));
            }
        }
        for (const auto& [folder, below] : opened) {
            if (const auto problem = coverAndPutBack(folder, below))
                return problem;
        }
    }

    std::vector<Probe> probes;
    for (const auto& tree : canonical)
        probes.push_back({tree, R_OK | X_OK});
    // Programs are only checked, not mounted back: one that a cover hides and no tree contains
    // fails here.
    for (const auto& program : programs)
        probes.push_back({program, R_OK | X_OK});
    return firstFailed(user, probes);
}

} // namespace helpertest
