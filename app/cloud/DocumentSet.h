#pragma once

#include "app/cloud/DocumentSnapshot.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The documents of a collection as one snapshot saw them, in the order of their ids, each id
// once. Never changed once made: a changed set is a new one that shares with the old all it did
// not change (a balanced tree whose nodes are shared), so that a snapshot hands on a collection
// of any size at no cost, and a change costs the nodes on its way, not a copy of the collection.
// Safe to read from any thread. Also counts what its documents take in memory
// (DocumentSnapshot::footprint, and its own node each).
class DocumentSet {
    struct Node;

public:
    // A document as the set keeps it, with what it takes.
    struct Entry {
        std::shared_ptr<const DocumentSnapshot> document;
        std::size_t footprint = 0;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DocumentSnapshot;
        using difference_type = std::ptrdiff_t;
        using pointer = const DocumentSnapshot*;
        using reference = const DocumentSnapshot&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            auto was = *this;
            ++*this;
            return was;
        }
        const Entry& entry() const;
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.path_.empty() ? b.path_.empty()
                                   : !b.path_.empty() && a.path_.back() == b.path_.back();
        }

    private:
        friend class DocumentSet;
        void descendLeft(const Node* node);
        std::vector<const Node*> path_; // the nodes above the current one still to visit, and it
    };
    using iterator = const_iterator;

    DocumentSet() = default;
    // The documents by id; of several with one id, the last.
    DocumentSet(std::vector<DocumentSnapshot> documents);
    DocumentSet(std::initializer_list<DocumentSnapshot> documents)
        : DocumentSet(std::vector<DocumentSnapshot>(documents)) {}

    std::size_t size() const;
    bool empty() const { return !root_; }
    // What the documents take in memory, estimated.
    std::size_t footprint() const;

    const_iterator begin() const;
    const_iterator end() const { return {}; }
    // The document of that id, or nullptr.
    const DocumentSnapshot* find(std::string_view id) const;
    const Entry* findEntry(std::string_view id) const;
    // The document at that place in id order (index below size()).
    const DocumentSnapshot& operator[](std::size_t index) const;
    const DocumentSnapshot& front() const { return (*this)[0]; }

    // The documents in id order, each id once (the last of several).
    static std::vector<DocumentSnapshot> byId(std::vector<DocumentSnapshot> documents);
    // What a document takes in a set: its footprint, and the set's own for it (entryOverhead).
    static std::size_t footprintOf(const DocumentSnapshot& document);
    // What the set takes for each entry: its node, and the block that shares the document.
    static std::size_t entryOverhead();
    // The entry of a document: it, shared, with what it takes in a set.
    static Entry entry(DocumentSnapshot document);
    // The set of these entries, in id order, each id once.
    static DocumentSet fromEntries(std::vector<Entry> entries);

    // The set with these documents put in (each replacing the one of its id) and the documents
    // of these ids taken out. `put` and `removed` are in id order, each id once, and no id in
    // both. Costs what changes: the nodes on the way of each change, or, for changes of a large
    // part of the set, one pass over it.
    DocumentSet changed(std::vector<Entry> put, const std::vector<std::string>& removed) const;

private:
    friend struct DocumentSetTree;
    using NodePointer = std::shared_ptr<const Node>;

    explicit DocumentSet(NodePointer root) : root_(std::move(root)) {}

    NodePointer root_;
};
