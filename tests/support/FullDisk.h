#pragma once

// A small disk of its own (tmpfs) over a folder, which a test fills so that writes there fail as
// on a full disk (ENOSPC). It is mounted in a mount namespace of the calling thread's own, so no
// other thread or process sees it and nothing of it outlives the thread; do the work that must
// meet the full disk on that thread. Mounting needs root: without it `mounted()` is false and
// `whyNot()` says why (the test skips).

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

class FullDisk {
public:
    explicit FullDisk(std::filesystem::path folder, std::size_t bytes = 1024 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Runs `work` on a thread of its own with a small disk over `folder`, and waits for it; false
    // (nothing run) when the disk cannot be mounted (the test skips).
    static bool runWith(const std::filesystem::path& folder,
                        const std::function<void(FullDisk&)>& work);

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

    // Takes every free byte with a filler file; `makeRoom` removes it again.
    void fill();
    void makeRoom();

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace testsupport
