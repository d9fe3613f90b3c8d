/*
 * Builds query conditions as a flat list of comparisons and renders them as text. The static
 * factories make one-term predicates, KeyPath's operators choose among those factories, and &&
 * joins the lists, so the terms can only be combined by AND. An empty list is the condition that
 * matches everything.
 */
#include "platform/objectstore/Predicate.h"

#include <cstdio>

namespace platform::objectstore {

std::string Scalar::description() const {
    struct Describe {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            // 17 significant digits tell any two doubles apart, so 0.1 prints as
            // 0.10000000000000001. The longest such text fits in the 32 bytes.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", d);
            return buffer;
        }
        // Quotes inside the text are not escaped; the result is for people to read, not to be
        // parsed.
        std::string operator()(const std::string& s) const { return "'" + s + "'"; }
    };
    return std::visit(Describe{}, value_);
}

namespace {

// `any` and `in` are independent, which gives the four basic factories; `ignoringCase` is set only
// by the two single-text ones.
Predicate::Comparison comparison(std::string keyPath, bool any, bool in, std::vector<Scalar> values,
                                 bool ignoringCase = false) {
    return Predicate::Comparison{std::move(keyPath), any, in, std::move(values), ignoringCase};
}

} // namespace

Predicate Predicate::equal(std::string keyPath, Scalar value) {
    Predicate p;
    p.terms_.push_back(comparison(std::move(keyPath), false, false, {std::move(value)}));
    return p;
}

Predicate Predicate::anyEqual(std::string keyPath, Scalar value) {
    Predicate p;
    p.terms_.push_back(comparison(std::move(keyPath), true, false, {std::move(value)}));
    return p;
}

Predicate Predicate::in(std::string keyPath, std::vector<Scalar> values) {
    Predicate p;
    p.terms_.push_back(comparison(std::move(keyPath), false, true, std::move(values)));
    return p;
}

Predicate Predicate::anyIn(std::string keyPath, std::vector<Scalar> values) {
    Predicate p;
    p.terms_.push_back(comparison(std::move(keyPath), true, true, std::move(values)));
    return p;
}

Predicate Predicate::equalIgnoringCase(std::string keyPath, std::string text) {
    Predicate p;
    p.terms_.push_back(comparison(std::move(keyPath), false, false, {std::move(text)}, true));
    return p;
}

Predicate Predicate::anyEqualIgnoringCase(std::string keyPath, std::string text) {
    Predicate p;
    p.terms_.push_back(comparison(std::move(keyPath), true, false, {std::move(text)}, true));
    return p;
}

// Terms keep their order, those of `a` first. An empty side adds nothing, so the other condition
// stands unchanged.
Predicate operator&&(Predicate a, const Predicate& b) {
    a.terms_.insert(a.terms_.end(), b.terms_.begin(), b.terms_.end());
    return a;
}

std::string Predicate::description() const {
    if (terms_.empty())
        return "TRUEPREDICATE";
    std::string text;
    for (const Comparison& c : terms_) {
        if (!text.empty())
            text += " AND ";
        if (c.any)
            text += "ANY ";
        text += c.keyPath;
        // Two joined terms read, for example, ANY tags.name IN {'a', 'b'} AND size == 3. An empty
        // list prints as {}.
        if (c.in) {
            text += " IN {";
            for (std::size_t i = 0; i < c.values.size(); ++i)
                text += (i ? ", " : "") + c.values[i].description();
            text += "}";
        } else {
            // front() needs a value, which holds because the factories for equality always store
            // exactly one.
            text += (c.ignoringCase ? " ==[c] " : " == ") + c.values.front().description();
        }
    }
    return text;
}

// `any_` belongs to the path, so the same == gives an ANY comparison or a plain one without the
// caller choosing.
Predicate KeyPath::operator==(Scalar value) const {
    return any_ ? Predicate::anyEqual(path_, std::move(value))
                : Predicate::equal(path_, std::move(value));
}

Predicate KeyPath::equalsIgnoringCase(std::string text) const {
    return any_ ? Predicate::anyEqualIgnoringCase(path_, std::move(text))
                : Predicate::equalIgnoringCase(path_, std::move(text));
}

Predicate KeyPath::in(std::vector<Scalar> values) const {
    return any_ ? Predicate::anyIn(path_, std::move(values))
                : Predicate::in(path_, std::move(values));
}

} // namespace platform::objectstore
