#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Values by name, kept sorted by name in one block: a document's fields, and the maps among its
// values. Read like a std::map (find, iteration in name order, comparison); unlike one, an entry
// costs no allocation of its own, so a document with many short fields takes little more memory
// than its text. Made from a list, a name given twice keeps its first value, as a std::map does.
template <class Value> class FieldMap {
public:
    using value_type = std::pair<std::string, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    FieldMap() = default;
    FieldMap(std::initializer_list<value_type> entries) {
        for (const auto& entry : entries)
            emplace(entry.first, entry.second);
    }

    // Entries sorted by name, each name once.
    static FieldMap fromSorted(std::vector<value_type> entries) {
        FieldMap map;
        map.entries_ = std::move(entries);
        return map;
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const_iterator find(std::string_view name) const {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), name, before);
        return at != entries_.end() && at->first == name ? at : entries_.end();
    }
    bool contains(std::string_view name) const { return find(name) != end(); }
    std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
    const Value& at(std::string_view name) const {
        const auto found = find(name);
        if (found == end())
            throw std::out_of_range("FieldMap::at");
        return found->second;
    }

    // The value of the name, added (null) when it is not there yet.
    Value& operator[](std::string_view name) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), name, before);
        if (at == entries_.end() || at->first != name)
            at = entries_.insert(at, value_type(std::string(name), Value()));
        return at->second;
    }

    // Adds the entry unless the name is there already.
    std::pair<const_iterator, bool> emplace(std::string name, Value value) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), name, before);
        if (at != entries_.end() && at->first == name)
            return {at, false};
        return {entries_.insert(at, value_type(std::move(name), std::move(value))), true};
    }
    void insert_or_assign(std::string name, Value value) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), name, before);
        if (at != entries_.end() && at->first == name)
            at->second = std::move(value);
        else
            entries_.insert(at, value_type(std::move(name), std::move(value)));
    }
    std::size_t erase(std::string_view name) {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), name, before);
        if (at == entries_.end() || at->first != name)
            return 0;
        entries_.erase(at);
        return 1;
    }
    void clear() { entries_.clear(); }

    friend bool operator==(const FieldMap& a, const FieldMap& b) {
        return a.entries_ == b.entries_;
    }

private:
    static bool before(const value_type& entry, std::string_view name) {
        return std::string_view(entry.first) < name;
    }

    std::vector<value_type> entries_;
};
