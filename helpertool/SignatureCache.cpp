#include "helpertool/SignatureCache.h"

bool SignatureCache::Key::operator==(const Key& other) const {
    return path == other.path && executable == other.executable &&
           signatureFile == other.signatureFile;
}

const SignatureCache::Verdict* SignatureCache::find(const Key& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return &entries_.front().second;
        }
    }
    return nullptr;
}

void SignatureCache::store(Key key, Verdict verdict) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
    entries_.emplace_front(std::move(key), std::move(verdict));
    while (entries_.size() > capacity_)
        entries_.pop_back();
}
