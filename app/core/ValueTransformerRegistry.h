#pragma once

#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A forward transformation from a model value to what a view shows. Pure: the same input always
// gives the same result. An empty std::any stands for "no value" on either side.
using ValueTransformer = std::function<std::any(const std::any&)>;

// Value transformers by name. Views pass model values through the transformer their binding
// names; subsystems register theirs at start-up under their own names. Safe from any thread.
class ValueTransformerRegistry {
public:
    // The application's registry.
    static ValueTransformerRegistry& shared();

    // Registers `transformer` under `name`, replacing an earlier one of that name (which keeps
    // its place in the registration order).
    void setValueTransformer(ValueTransformer transformer, const std::string& name);
    // The transformer registered under `name`, or an empty function.
    ValueTransformer valueTransformer(std::string_view name) const;
    // `value` through the transformer named `name`; no value when there is no such transformer.
    std::any transformedValue(std::string_view name, const std::any& value) const;
    // The registered names, in registration order.
    std::vector<std::string> valueTransformerNames() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, ValueTransformer, std::less<>> transformers_;
    std::vector<std::string> order_;
};
