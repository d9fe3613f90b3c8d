/*
 * Mounts a small tmpfs over a folder, visible to the mounting thread alone, and fills it on
 * request. The constructor stops at the first step that fails and keeps the reason, so `mounted_`
 * becomes true only after all of them.
 */
#include "tests/support/FullDisk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {
constexpr const char* fillerName = ".filler";
}

FullDisk::FullDisk(fs::path folder, std::size_t bytes) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    // The namespace must come before the mounts, or they would be made in the one the rest of the
    // process uses.
    if (::unshare(CLONE_NEWNS) != 0) {
        whyNot_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
        return;
    }
    // Mounts made here must not reach the namespace this thread came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        whyNot_ = std::string("mounts stay shared: ") + std::strerror(errno);
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

bool FullDisk::runWith(const fs::path& folder, const std::function<void(FullDisk&)>& work) {
    bool mounted = false;
    // The new thread takes the changed namespace with it when it ends, so the caller keeps its
    // own.
    std::thread([&] {
        FullDisk disk(folder);
        mounted = disk.mounted();
        if (mounted)
            work(disk);
    }).join();
    return mounted;
}

FullDisk::~FullDisk() {
    // Detaching works even while a file on the disk is still open.
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

void FullDisk::fill() {
    const int fd =
        ::open((folder_ / fillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Whole blocks go fast until a write fails; single bytes then use up the rest.
    const std::string block(4096, '\0');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last pages a block did not fill.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void FullDisk::makeRoom() {
    std::error_code ignored;
    fs::remove(folder_ / fillerName, ignored);
}

} // namespace testsupport
