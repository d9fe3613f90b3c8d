#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace zephbpc {

// A small dependency container keyed by type. A registration builds an object of its key type
// from objects it resolves from the same container; a type without a registration resolves to
// nullptr, and so does every object that needs it.
//
// Scopes:
// - graph (the default): each top-level resolution builds new objects; within one resolution a
//   key needed by several objects is built once and shared.
// - container: the first resolution builds the object and the container keeps it.
//
// Safe from any thread. A factory may resolve other keys while it runs; a key met again while
// it is being built (a cycle) resolves to nullptr.
class DIContainer {
public:
    enum class ObjectScope { graph, container };

    // The objects of one top-level resolution, handed to the factories.
    class Resolver {
    public:
        template <class T> std::shared_ptr<T> resolve() {
            return std::static_pointer_cast<T>(container_.resolveKey(typeid(T), *this));
        }

    private:
        friend class DIContainer;
        explicit Resolver(DIContainer& container) : container_(container) {}

        DIContainer& container_;
        std::map<std::type_index, std::shared_ptr<void>> built_;
        std::vector<std::type_index> building_;
    };

    template <class T> using Factory = std::function<std::shared_ptr<T>(Resolver&)>;

    // Registers (or replaces) the factory of key T, dropping an object kept for it.
    template <class T>
    void registerType(Factory<T> factory, ObjectScope scope = ObjectScope::graph) {
        registerKey(
            typeid(T),
            [factory = std::move(factory)](Resolver& resolver) -> std::shared_ptr<void> {
                return factory(resolver);
            },
            scope);
    }

    // Registers key T built as `std::make_shared<Impl>(dependencies...)`, each dependency
    // resolved by its type: the object is nullptr when one of them is.
    template <class T, class Impl, class... Dependencies>
    void autoRegister(ObjectScope scope = ObjectScope::graph) {
        registerKey(
            typeid(T),
            [](Resolver& resolver) -> std::shared_ptr<void> {
                return std::shared_ptr<T>(build<Impl, Dependencies...>(resolver));
            },
            scope);
    }

    // Drops the registration of T.
    template <class T> void removeRegistration() { removeKey(typeid(T)); }
    // Drops every registration.
    void removeAll();

    template <class T> bool isRegistered() const { return hasKey(typeid(T)); }
    std::size_t registrationCount() const;

    // An object of type T, or nullptr when T (or something it needs) has no registration.
    template <class T> std::shared_ptr<T> resolve() {
        Resolver resolver(*this);
        return resolver.template resolve<T>();
    }

    // `std::make_shared<Impl>` from resolved dependencies; nullptr when one is missing.
    template <class Impl, class... Dependencies>
    static std::shared_ptr<Impl> build(Resolver& resolver) {
        std::tuple<std::shared_ptr<Dependencies>...> dependencies{
            resolver.template resolve<Dependencies>()...};
        const bool complete =
            std::apply([](const auto&... each) { return (... && bool(each)); }, dependencies);
        if (!complete)
            return nullptr;
        return std::apply([](auto&&... each) { return std::make_shared<Impl>(std::move(each)...); },
                          std::move(dependencies));
    }

private:
    using ErasedFactory = std::function<std::shared_ptr<void>(Resolver&)>;
    struct Registration {
        ErasedFactory factory;
        ObjectScope scope = ObjectScope::graph;
        std::shared_ptr<void> kept; // container scope
    };

    void registerKey(std::type_index key, ErasedFactory factory, ObjectScope scope);
    void removeKey(std::type_index key);
    bool hasKey(std::type_index key) const;
    std::shared_ptr<void> resolveKey(std::type_index key, Resolver& resolver);

    mutable std::mutex mutex_;
    std::map<std::type_index, Registration> registrations_;
    // Held while a container-scoped object is built, so that it is built once.
    std::recursive_mutex containerBuild_;
};

} // namespace zephbpc
