#pragma once

#include "platform/objectstore/Scalar.h"

#include <string>
#include <vector>

namespace platform::objectstore {

// A typed query filter: an AND of comparisons. Each comparison names a key path from the queried
// class: a field ("country"), or links and lists followed by a field ("protocols.protocol",
// "dns.dnsid", "protocolSwitch.protocol"). A path that passes through a list matches when any
// element matches (ANY). Comparisons are exact: texts case-sensitively, Booleans also against
// the integers 0 and 1. The default predicate matches every record.
//
//   key("isVirtual") == true
//   key("protocols.protocol") == "UDP" && key("dns.dnsid") == 7
//   anyOf("protocolSwitch.protocol") == "TCP"
//   key("country").in({"US", "GB"})            // an empty list matches nothing
//   key("country").equalsIgnoringCase("us")     // texts equal in upper case (Unicode)
//
// A predicate that does not fit the class (unknown field, a value of another kind, ANY without a
// list) makes the query fail with ObjectStoreError::InvalidPredicate.
class Predicate {
public:
    struct Comparison {
        std::string keyPath;
        bool any = false;           // written as ANY: the path must pass through a list
        bool in = false;            // IN: matches when the value equals any of `values`
        std::vector<Scalar> values; // one value for ==
        bool ignoringCase = false;  // texts compared up to ASCII letter case (==[c])
    };

    Predicate() = default;

    static Predicate equal(std::string keyPath, Scalar value);
    static Predicate anyEqual(std::string keyPath, Scalar value);
    static Predicate in(std::string keyPath, std::vector<Scalar> values);
    static Predicate anyIn(std::string keyPath, std::vector<Scalar> values);
    // Equality of texts that differ at most in the case of ASCII letters ("us" matches "US";
    // other bytes must be equal). Only for text fields.
    static Predicate equalIgnoringCase(std::string keyPath, std::string text);
    static Predicate anyEqualIgnoringCase(std::string keyPath, std::string text);

    friend Predicate operator&&(Predicate a, const Predicate& b);

    bool matchesAll() const { return terms_.empty(); }
    const std::vector<Comparison>& terms() const { return terms_; }

    // For diagnostics: "protocols.protocol == 'UDP' AND ANY protocolSwitch.protocol == 'TCP'".
    std::string description() const;

private:
    std::vector<Comparison> terms_;
};

// The key-path side of a comparison, for the operator forms above.
class KeyPath {
public:
    KeyPath(std::string path, bool any) : path_(std::move(path)), any_(any) {}

    Predicate operator==(Scalar value) const;
    Predicate equalsIgnoringCase(std::string text) const;
    Predicate in(std::vector<Scalar> values) const;
    template <class T> Predicate in(const std::vector<T>& values) const {
        return in(std::vector<Scalar>(values.begin(), values.end()));
    }

private:
    std::string path_;
    bool any_;
};

inline KeyPath key(std::string path) {
    return KeyPath(std::move(path), false);
}
inline KeyPath anyOf(std::string path) {
    return KeyPath(std::move(path), true);
}

} // namespace platform::objectstore
