#pragma once

#include "helpertool/FileIdentity.h"
#include "platform/codesign/CodeSignature.h"

#include <cstddef>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <string>

// Verdicts on clients' signatures, kept per identity of the executable and of its signature
// file (device, inode, size, modification and change times), so that an executable is read and
// hashed once rather than on every connection. A file that changes gets a new change time and
// so a new identity: it is checked again. Holds at most `capacity` verdicts, dropping the one
// used least recently. Safe from any thread.
class SignatureCache {
public:
    // What was found for one executable: its signature, or why it does not hold.
    struct Verdict {
        std::optional<platform::codesign::CodeSignature> signature; // verified for its bytes
        std::string problem;
        bool otherSigners = false; // names other signers than expected (bytes not read)
    };

    struct Key {
        std::string path;
        FileIdentity executable;
        std::optional<FileIdentity> signatureFile; // nothing: there is none
        bool operator==(const Key& other) const;
    };

    explicit SignatureCache(std::size_t capacity = 128) : capacity_(capacity) {}

    std::optional<Verdict> find(const Key& key);
    void store(Key key, Verdict verdict);
    std::size_t size() const;

    // Whether a verdict on the files of `key`, checked from `checkStarted` (CLOCK_REALTIME) on,
    // may be kept. Change times are stamped from a clock that moves in ticks (4 ms on many
    // kernels), so a file rewritten within the tick of an earlier change keeps its change time;
    // a file changed less than a tick before the check began might still be rewritten unseen.
    static bool settled(const Key& key, const timespec& checkStarted);

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::list<std::pair<Key, Verdict>> entries_; // most recently used first
};
