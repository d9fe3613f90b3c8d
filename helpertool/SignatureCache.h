#pragma once

#include "helpertool/FileIdentity.h"
#include "platform/codesign/CodeSignature.h"

#include <cstddef>
#include <list>
#include <optional>
#include <string>

// Verdicts on clients' signatures, kept per identity of the executable and of its signature
// file (device, inode, size, modification and change times), so that an executable is read and
// hashed once rather than on every connection. A file that changes gets a new change time and
// so a new identity: it is checked again. Holds at most `capacity` verdicts, dropping the one
// used least recently.
class SignatureCache {
public:
    // What was found for one executable: its signature, or why it does not hold.
    struct Verdict {
        std::optional<platform::codesign::CodeSignature> signature;
        std::string problem;
    };

    struct Key {
        std::string path;
        FileIdentity executable;
        std::optional<FileIdentity> signatureFile; // nothing: there is none
        bool operator==(const Key& other) const;
    };

    explicit SignatureCache(std::size_t capacity = 128) : capacity_(capacity) {}

    const Verdict* find(const Key& key);
    void store(Key key, Verdict verdict);
    std::size_t size() const { return entries_.size(); }

private:
    std::size_t capacity_;
    std::list<std::pair<Key, Verdict>> entries_; // most recently used first
};
