#pragma once

#include "app/cloud/DocumentChange.h"
#include "app/cloud/DocumentSet.h"

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

// The message changes delivered and not stored yet: the latest change of each document (by user
// name and id), in the order the documents first waited. A later change of a waiting document
// takes its place (an addition that brings a removed document back replaces the removal), so what
// waits never exceeds the collection however many snapshots arrive. Changes are taken in rounds:
// a round is what waited when it began, so that one ends within a bounded number of changes
// however fast new ones come; a document changed again after its round took it waits for the
// next. Main queue only.
class PendingMessageChanges {
public:
    struct Change {
        std::string username;
        DocumentChange change;
    };

    void add(const std::string& username, const DocumentChange& change);
    // Drops the user's waiting changes of documents that `collection` does not hold.
    void keepOnly(const DocumentSet& collection, const std::string& username);

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }

    // The next change of the round under way, taken out; a round begins with what waits when
    // none is under way. Nothing when nothing waits.
    std::optional<Change> takeNext();
    // Whether the round under way was taken whole (also when none began).
    bool roundTaken() const { return roundLeft_ == 0; }

private:
    struct Entry {
        Change change;
        bool inRound = false;
    };
    static std::string key(const std::string& username, const std::string& id);

    std::list<Entry> order_;
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
    // The round's entries lead `order_`.
    std::size_t roundLeft_ = 0;
};
