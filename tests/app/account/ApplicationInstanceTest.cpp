#include "app/account/ApplicationInstance.h"

#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::optional<struct stat> statusOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// What a start (create false) or a quit (create true) makes of what it finds in the lock's place:
// a regular file of this user's with mode 0600 is used as it is; anything else is replaced by
// such a file, without waiting for a named pipe; a folder cannot be, and is said so.
TEST(QuittingLock, OnlyARegularFileOfThisUsersWithMode0600IsUsedAnythingElseIsReplaced) {
    enum class Expect { none, kept, made, replaced, refused };
    struct Row {
        const char* what;
        bool create;
        std::function<void(const fs::path& lock, const fs::path& dir)> place;
        Expect expect;
        const char* said = "";
        bool needsRoot = false;
    };
    const auto file = [](mode_t mode) {
        return [mode](const fs::path& lock, const fs::path&) {
            std::ofstream(lock) << "";
            ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
        };
    };
    std::optional<helpertest::ThrowawayUser> other;
    const std::vector<Row> rows = {
        {"nothing, at a start", false, [](auto&, auto&) {}, Expect::none},
        {"nothing, at a quit", true, [](auto&, auto&) {}, Expect::made},
        {"the lock, at a start", false, file(0600), Expect::kept},
        {"the lock, at a quit", true, file(0600), Expect::kept},
        {"a loosened file", false, file(0644), Expect::replaced, "a file with mode 0644"},
        {"a file others may write", true, file(0666), Expect::replaced, "mode 0666"},
        {"a named pipe", false,
         [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         Expect::replaced, "a named pipe"},
        {"a named pipe, at a quit", true,
         [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         Expect::replaced, "a named pipe"},
        {"a link to a file of this user's", true,
         [](const fs::path& lock, const fs::path& dir) {
             std::ofstream(dir / "elsewhere") << "kept";
             ASSERT_EQ(::chmod((dir / "elsewhere").c_str(), 0600), 0);
             fs::create_symlink(dir / "elsewhere", lock);
         },
         Expect::replaced, "a symbolic link"},
        {"a folder", true,
         [](const fs::path& lock, const fs::path&) {
             fs::create_directory(lock);
             std::ofstream(lock / "inside") << "kept";
         },
         Expect::refused, "a folder and cannot be replaced"},
        {"a file of another user", false,
         [&other](const fs::path& lock, const fs::path&) {
             std::ofstream(lock) << "";
             ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
             ASSERT_EQ(::chown(lock.c_str(), other->uid(), other->gid()), 0);
         },
         Expect::replaced, "a file of another user", true},
    };
    const bool root = ::geteuid() == 0;
    if (root)
        other.emplace();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !root)
            continue; // giving a file to another user needs root
        const testsupport::TempDir dir("velmora-quitting-lock");
        const fs::path lock = dir / "quitting.lock";
        row.place(lock, dir.path());
        const auto before = statusOf(lock);

        // The umask of a user who keeps everything to themselves, beyond owner-read.
        const mode_t umask = ::umask(0277);
        const auto opened = ApplicationInstance::openQuittingLock(lock, row.create);
        ::umask(umask);

        const auto after = statusOf(lock);
        switch (row.expect) {
        case Expect::none:
            EXPECT_FALSE(opened.fd);
            EXPECT_FALSE(after);
            break;
        case Expect::refused:
            EXPECT_FALSE(opened.fd);
            EXPECT_NE(opened.problem.find(row.said), std::string::npos) << opened.problem;
            ASSERT_TRUE(after);
            EXPECT_EQ(after->st_ino, before->st_ino);
            break;
        case Expect::kept:
        case Expect::made:
        case Expect::replaced: {
            ASSERT_TRUE(opened.fd) << opened.problem;
            EXPECT_EQ(opened.problem, "");
            struct stat held {};
            ASSERT_EQ(::fstat(opened.fd.get(), &held), 0);
            ASSERT_TRUE(after);
            EXPECT_EQ(held.st_ino, after->st_ino);
            EXPECT_TRUE(S_ISREG(held.st_mode));
            EXPECT_EQ(held.st_uid, ::geteuid());
            EXPECT_EQ(held.st_mode & 07777, 0600u);
            if (row.expect == Expect::kept) {
                EXPECT_EQ(held.st_ino, before->st_ino);
            }
            if (row.expect == Expect::replaced) {
                EXPECT_NE(opened.replaced.find(row.said), std::string::npos) << opened.replaced;
            } else {
                EXPECT_EQ(opened.replaced, "");
            }
            break;
        }
        }
        // What a link in its place pointed to is left as it was.
        if (fs::exists(dir / "elsewhere")) {
            EXPECT_EQ(testsupport::readFile(dir / "elsewhere"), "kept");
        }
    }
}

// A start or quit ended between making its new lock file and putting it in place leaves that
// file behind: the next start removes it and keeps the lock. Not a quit; and nothing by a
// similar name that is no such file of this user's (a folder, a link, another length).
TEST(QuittingLock, AStartRemovesTheNewFilesAnEndedStartOrQuitLeftBehind) {
    const testsupport::TempDir dir("velmora-quitting-lock");
    const fs::path lock = dir / "quitting.lock";
    std::ofstream(lock) << "";
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    const auto inode = statusOf(lock)->st_ino;
    std::ofstream(dir / "quitting.lock.AbC123") << "";
    std::ofstream(dir / "elsewhere") << "";
    fs::create_symlink(dir / "elsewhere", dir / "quitting.lock.Link45");
    fs::create_directory(dir / "quitting.lock.Dir678");
    std::ofstream(dir / "quitting.lock.AbC1234") << "";
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            found.insert(entry.path().filename());
        return found;
    };
    const std::set<std::string> kept = {"quitting.lock", "elsewhere", "quitting.lock.Link45",
                                        "quitting.lock.Dir678", "quitting.lock.AbC1234"};

    ASSERT_TRUE(ApplicationInstance::openQuittingLock(lock, true).fd);
    EXPECT_TRUE(names().contains("quitting.lock.AbC123"));

    const auto opened = ApplicationInstance::openQuittingLock(lock, false);
    ASSERT_TRUE(opened.fd) << opened.problem;
    EXPECT_EQ(statusOf(lock)->st_ino, inode);
    EXPECT_EQ(names(), kept);
}

// A start and a quit that find the same unfit thing in the lock's place at once (one replaces
// it, the other finds the new file or replaces it after): both hold the file that is there in
// the end, so neither took away the other's, and nothing else is left in the folder. (The start
// also clears away leftovers beside the lock: never the quit's new file before it is in place.)
TEST(QuittingLock, AStartAndAQuitReplacingTheSameThingAtOnceHoldTheSameFile) {
    const testsupport::TempDir dir("velmora-quitting-lock");
    const fs::path lock = dir / "quitting.lock";
    const auto inode = [](const ApplicationInstance::QuittingLock& opened) {
        struct stat held {};
        return opened.fd && ::fstat(opened.fd.get(), &held) == 0 ? held.st_ino : 0;
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        fs::remove(lock);
        if (round % 2 == 0) {
            fs::create_symlink(dir / "elsewhere", lock);
        } else {
            std::ofstream(lock) << "";
            ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
        }
        std::latch ready(2);
        ApplicationInstance::QuittingLock start, quit;
        std::thread starting([&] {
            ready.arrive_and_wait();
            start = ApplicationInstance::openQuittingLock(lock, false);
        });
        std::thread quitting([&] {
            ready.arrive_and_wait();
            quit = ApplicationInstance::openQuittingLock(lock, true);
        });
        starting.join();
        quitting.join();

        ASSERT_EQ(start.problem + quit.problem, "");
        const auto there = statusOf(lock);
        ASSERT_TRUE(there);
        EXPECT_EQ(inode(start), there->st_ino);
        EXPECT_EQ(inode(quit), there->st_ino);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        if (HasFailure())
            return;
    }
}

} // namespace
