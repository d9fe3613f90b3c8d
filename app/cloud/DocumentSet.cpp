/*
 * Keeps documents sorted by id in a height-balanced tree that is shared between sets.
 * DocumentSetTree holds the recursive operations; each takes a root and answers another, leaving
 * the old one intact for the sets that still hold it. Entries are measured once, when entry()
 * wraps a document, and each node sums the counts and sizes below it, so size, footprint and
 * access by index need no full walk. DocumentSet::changed picks between editing the tree change by
 * change and rebuilding it in one merge.
 */
#include "app/cloud/DocumentSet.h"

#include <algorithm>
#include <utility>

// An AVL tree whose nodes are never changed: a change makes new nodes on its way from the root
// and shares every other one.
struct DocumentSet::Node {
    Entry entry;
    NodePointer left;
    NodePointer right;
    std::size_t count = 0; // entries below and at this node
    std::size_t bytes = 0; // what they take
    // A leaf has height 1 and a missing subtree 0. The heights of a node's two subtrees differ by
    // 1 at most.
    int height = 0;

    const std::string& id() const { return entry.document->documentID(); }
};

namespace {

// A block made by std::make_shared: its counts, and the allocation's own overhead.
constexpr std::size_t sharedBlock = 16 + 16;

} // namespace

// The tree's operations, each answering a new root.
struct DocumentSetTree {
    using Node = DocumentSet::Node;
    using NodePointer = std::shared_ptr<const Node>;
    using Entry = DocumentSet::Entry;

    static int height(const NodePointer& node) { return node ? node->height : 0; }
    static std::size_t count(const NodePointer& node) { return node ? node->count : 0; }
    static std::size_t bytes(const NodePointer& node) { return node ? node->bytes : 0; }

    // The only place that fills in a node's sums. They are read before the moves below, which
    // leave the entry and both pointers empty.
    static NodePointer make(Entry entry, NodePointer left, NodePointer right) {
        Node node;
        node.count = count(left) + count(right) + 1;
        node.bytes = bytes(left) + bytes(right) + entry.footprint;
        node.height = std::max(height(left), height(right)) + 1;
        node.entry = std::move(entry);
        node.left = std::move(left);
        node.right = std::move(right);
        return std::make_shared<const Node>(std::move(node));
    }

    // A node over two subtrees whose heights differ by 2 at most, rotated to differ by 1 at most.
    static NodePointer balance(Entry entry, NodePointer left, NodePointer right) {
        // A difference of 2 means the higher side is not null, so its children can be read without
        // a test.
        const int l = height(left);
        const int r = height(right);
        if (l > r + 1) {
            // Equal heights, which a removal on the other side can leave, must take this single
            // rotation. The double one could then put a subtree of height 2 beside an empty one.
            if (height(left->left) >= height(left->right))
                return make(left->entry, left->left, make(std::move(entry), left->right, right));
            // Here left->right is higher than left->left, so it exists. Its ids lie between those
            // of left and the entry, so it can become the root with its two subtrees shared out
            // between them.
            const auto& middle = left->right;
            return make(middle->entry, make(left->entry, left->left, middle->left),
                        make(std::move(entry), middle->right, right));
        }
        if (r > l + 1) {
            // The mirror image of the case above.
            if (height(right->right) >= height(right->left))
                return make(right->entry, make(std::move(entry), left, right->left), right->right);
            const auto& middle = right->left;
            return make(middle->entry, make(std::move(entry), left, middle->left),
                        make(right->entry, middle->right, right->right));
        }
        return make(std::move(entry), std::move(left), std::move(right));
    }

    static NodePointer put(const NodePointer& node, Entry entry) {
        if (!node)
            return make(std::move(entry), nullptr, nullptr);
        // Compared before the entry is moved into the call further down.
        const int order = entry.document->documentID().compare(node->id());
        if (order < 0)
            return balance(node->entry, put(node->left, std::move(entry)), node->right);
        if (order > 0)
            return balance(node->entry, node->left, put(node->right, std::move(entry)));
        // The same id keeps the shape of the subtree, so no rotation is needed. The nodes above
        // are still made anew, which carries a changed footprint up to the root.
        return make(std::move(entry), node->left, node->right);
    }

    // The subtree without its first entry, which goes to `first`.
    static NodePointer withoutFirst(const NodePointer& node, Entry& first) {
        // Needs a node that is not null. The entry is copied, not moved, because other sets may
        // share this node.
        if (!node->left) {
            first = node->entry;
            return node->right;
        }
        return balance(node->entry, withoutFirst(node->left, first), node->right);
    }

    static NodePointer remove(const NodePointer& node, std::string_view id) {
        if (!node)
            return node;
        const int order = id.compare(node->id());
        if (order < 0) {
            auto left = remove(node->left, id);
            // The same pointer coming back means the id was not found. Answering the node itself
            // then keeps the whole tree shared instead of copying the way to it.
            return left == node->left ? node : balance(node->entry, std::move(left), node->right);
        }
        if (order > 0) {
            auto right = remove(node->right, id);
            return right == node->right ? node : balance(node->entry, node->left, std::move(right));
        }
        if (!node->left)
            return node->right;
        if (!node->right)
            return node->left;
        // With two children, the smallest entry of the right subtree takes the removed one's
        // place: it is above everything on the left and below the rest of the right.
        Entry first;
        auto right = withoutFirst(node->right, first);
        return balance(std::move(first), node->left, std::move(right));
    }

    static NodePointer build(std::vector<Entry>& entries, std::size_t from, std::size_t to) {
        if (from == to)
            return nullptr;
        // The halves differ by one entry at most, so the result is balanced without rotations.
        // Four entries put index 2 at the root, with two entries on its left (height 2) and one on
        // its right (height 1).
        const std::size_t middle = from + (to - from) / 2;
        auto left = build(entries, from, middle);
        auto right = build(entries, middle + 1, to);
        return make(std::move(entries[middle]), std::move(left), std::move(right));
    }

    static const Node* find(const NodePointer& root, std::string_view id) {
        const Node* node = root.get();
        while (node) {
            const int order = id.compare(node->id());
            if (order == 0)
                return node;
            node = (order < 0 ? node->left : node->right).get();
        }
        return nullptr;
    }
};

const DocumentSnapshot& DocumentSet::const_iterator::operator*() const {
    return *path_.back()->entry.document;
}

const DocumentSet::Entry& DocumentSet::const_iterator::entry() const {
    return path_.back()->entry;
}

// What follows a node is its right subtree, leftmost first, then the nearest node still on the
// path. An empty path is the end. The path holds plain pointers, so a set that owns these nodes
// must outlive the iterator.
DocumentSet::const_iterator& DocumentSet::const_iterator::operator++() {
    const Node* node = path_.back();
    path_.pop_back();
    descendLeft(node->right.get());
    return *this;
}

void DocumentSet::const_iterator::descendLeft(const Node* node) {
    for (; node; node = node->left.get())
        path_.push_back(node);
}

DocumentSet::DocumentSet(std::vector<DocumentSnapshot> documents) {
    std::vector<Entry> entries;
    entries.reserve(documents.size());
    for (auto& document : byId(std::move(documents)))
        entries.push_back(entry(std::move(document)));
    *this = fromEntries(std::move(entries));
}

std::vector<DocumentSnapshot> DocumentSet::byId(std::vector<DocumentSnapshot> documents) {
    // Testing with >= makes equal neighbours count as out of order too, so only a list without
    // duplicates takes the short way.
    if (std::adjacent_find(documents.begin(), documents.end(), [](const auto& a, const auto& b) {
            return a.documentID() >= b.documentID();
        }) == documents.end())
        return documents; // so already
    // The sort must be stable: equal ids stay in the order given, and the loop below keeps the
    // last of each run. Ids b, a, b become a, b, b, and the second b given is kept.
    std::stable_sort(documents.begin(), documents.end(),
                     [](const auto& a, const auto& b) { return a.documentID() < b.documentID(); });
    std::vector<DocumentSnapshot> unique;
    unique.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (i + 1 == documents.size() || documents[i + 1].documentID() != documents[i].documentID())
            unique.push_back(std::move(documents[i]));
    return unique;
}

DocumentSet DocumentSet::fromEntries(std::vector<Entry> entries) {
    return DocumentSet(DocumentSetTree::build(entries, 0, entries.size()));
}

std::size_t DocumentSet::size() const {
    return DocumentSetTree::count(root_);
}

std::size_t DocumentSet::footprint() const {
    return DocumentSetTree::bytes(root_);
}

DocumentSet::const_iterator DocumentSet::begin() const {
    const_iterator it;
    it.descendLeft(root_.get());
    return it;
}

const DocumentSnapshot* DocumentSet::find(std::string_view id) const {
    const auto* found = findEntry(id);
    return found ? found->document.get() : nullptr;
}

const DocumentSet::Entry* DocumentSet::findEntry(std::string_view id) const {
    const Node* node = DocumentSetTree::find(root_, id);
    return node ? &node->entry : nullptr;
}

// Steers by the counts. With 3 entries on the left, index 3 is this node, and index 5 becomes
// index 1 of the right subtree.
const DocumentSnapshot& DocumentSet::operator[](std::size_t index) const {
    const Node* node = root_.get();
    for (;;) {
        const std::size_t left = DocumentSetTree::count(node->left);
        if (index == left)
            return *node->entry.document;
        if (index < left) {
            node = node->left.get();
        } else {
            index -= left + 1;
            node = node->right.get();
        }
    }
}

// Two shared blocks for each entry: one holds the node, the other the document.
std::size_t DocumentSet::entryOverhead() {
    return sizeof(Node) + sizeof(DocumentSnapshot) + 2 * sharedBlock;
}

std::size_t DocumentSet::footprintOf(const DocumentSnapshot& document) {
    return entryOverhead() + document.footprint();
}

DocumentSet::Entry DocumentSet::entry(DocumentSnapshot document) {
    // Measured before the move below empties the document.
    const std::size_t footprint = footprintOf(document);
    return {std::make_shared<const DocumentSnapshot>(std::move(document)), footprint};
}

DocumentSet DocumentSet::changed(std::vector<Entry> put,
                                 const std::vector<std::string>& removed) const {
    const std::size_t changes = put.size() + removed.size();
    if (changes == 0)
        return *this;
    // A few changes are made one by one, each remaking its own way down. In a set of 1000, 124
    // changes go this way (992 < 1000), while 125 take the single pass. An empty set takes the
    // pass too.
    if (changes * 8 < size()) {
        NodePointer root = root_;
        for (const auto& id : removed)
            root = DocumentSetTree::remove(root, id);
        for (auto& entry : put)
            root = DocumentSetTree::put(root, std::move(entry));
        return DocumentSet(std::move(root));
    }
    // One pass, merging the changes into the entries in id order.
    std::vector<Entry> entries;
    entries.reserve(size() + put.size());
    auto next = put.begin();
    auto gone = removed.begin();
    for (auto it = begin(); it != end(); ++it) {
        const auto& id = it->documentID();
        // Put ids below the current one are new to the set and go in ahead of it.
        for (; next != put.end() && next->document->documentID() < id; ++next)
            entries.push_back(std::move(*next));
        // Passes over removed ids that the set does not hold. This and the loop above rely on both
        // lists being in id order.
        while (gone != removed.end() && *gone < id)
            ++gone;
        // A put entry replaces the old one. Otherwise the old entry is shared, footprint included,
        // unless its id is removed. From a, c, d with b and c put and d removed come a, b and the
        // new c.
        if (next != put.end() && next->document->documentID() == id)
            entries.push_back(std::move(*next++));
        else if (gone == removed.end() || *gone != id)
            entries.push_back(it.entry());
    }
    // Put ids beyond the last of the set.
    for (; next != put.end(); ++next)
        entries.push_back(std::move(*next));
    return fromEntries(std::move(entries));
}
