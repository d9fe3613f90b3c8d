/*
 * Queues undelivered changes in a list, with a map from document key to list position for
 * replacing in place. List iterators survive changes to other entries, so the map stays valid as
 * long as both lose an entry together.
 */
#include "app/cloud/PendingMessageChanges.h"

std::string PendingMessageChanges::key(const std::string& username, const std::string& id) {
    // An id is one path segment: it holds no "/".
    return id + '/' + username;
}

void PendingMessageChanges::add(const std::string& username, const DocumentChange& change) {
    const auto [found, added] = byKey_.try_emplace(key(username, change.document.documentID()));
    if (!added) {
        // The entry keeps its place and its round mark.
        found->second->change.change = change;
        return;
    }
    order_.push_back({{username, change}});
    found->second = std::prev(order_.end());
}

void PendingMessageChanges::keepOnly(const DocumentSet& collection, const std::string& username) {
    for (auto entry = order_.begin(); entry != order_.end();) {
        const auto& waiting = entry->change;
        const auto& id = waiting.change.document.documentID();
        if (waiting.username != username || collection.find(id)) {
            ++entry;
            continue;
        }
        // Otherwise the round would run on into entries added after it began.
        if (entry->inRound)
            --roundLeft_;
        // `id` refers into the entry, so the key must go first.
        byKey_.erase(key(username, id));
        entry = order_.erase(entry);
    }
}

std::optional<PendingMessageChanges::Change> PendingMessageChanges::takeNext() {
    if (order_.empty())
        return std::nullopt;
    if (roundLeft_ == 0) {
        // With 3 waiting, the round ends after 3 takes, even if 2 more arrive meanwhile.
        roundLeft_ = order_.size();
        for (auto& entry : order_)
            entry.inRound = true;
    }
    auto next = std::move(order_.front().change);
    order_.pop_front();
    --roundLeft_;
    byKey_.erase(key(next.username, next.change.document.documentID()));
    return next;
}
