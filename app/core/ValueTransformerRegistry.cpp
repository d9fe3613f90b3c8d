/*
 * Keeps named transformers in a map for lookup and their names in a vector for registration order.
 * One mutex guards both, and the getters return copies, so callers hold nothing that a later
 * registration could change.
 */
#include "app/core/ValueTransformerRegistry.h"

ValueTransformerRegistry& ValueTransformerRegistry::shared() {
    static ValueTransformerRegistry registry;
    return registry;
}

void ValueTransformerRegistry::setValueTransformer(ValueTransformer transformer,
                                                   const std::string& name) {
    std::lock_guard lock(mutex_);
    // False when the name was already there, which keeps each name in order_ once.
    auto [it, added] = transformers_.insert_or_assign(name, std::move(transformer));
    if (added)
        order_.push_back(name);
}

ValueTransformer ValueTransformerRegistry::valueTransformer(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = transformers_.find(name);
    return it == transformers_.end() ? ValueTransformer() : it->second;
}

std::any ValueTransformerRegistry::transformedValue(std::string_view name,
                                                    const std::any& value) const {
    // Runs the copy after the lock is released, so a transformer may itself use the registry
    // without deadlock.
    auto transformer = valueTransformer(name);
    return transformer ? transformer(value) : std::any();
}

std::vector<std::string> ValueTransformerRegistry::valueTransformerNames() const {
    std::lock_guard lock(mutex_);
    return order_;
}
