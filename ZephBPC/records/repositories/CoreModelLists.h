#pragma once

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/BaseRepository.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc::corelists {

// The list field of the first active record of R matching the predicate, read as M: nothing
// when no record matches.
template <class R, class M, class E>
CoreModels<E> listOfFirst(const platform::objectstore::Predicate& predicate,
                          std::vector<std::shared_ptr<E>> M::*field) {
    auto answer = BaseRepository::fetchActive<R, M>(predicate);
    if (answer.error)
        return {std::nullopt, answer.error};
    if (answer.models->empty())
        return {std::nullopt, nullptr};
    return {answer.models->front().get()->*field, nullptr};
}

// The elements of `list`, in its order, whose key one of `others` has.
template <class T, class K>
std::vector<std::shared_ptr<T>> keepShared(const std::vector<std::shared_ptr<T>>& list,
                                           const std::vector<std::shared_ptr<T>>& others,
                                           K T::*key) {
    std::vector<std::shared_ptr<T>> kept;
    for (const auto& element : list)
        if (std::any_of(others.begin(), others.end(), [&](const auto& other) {
                return other.get()->*key == element.get()->*key;
            }))
            kept.push_back(element);
    return kept;
}

// The elements of `first` (in its order) whose key one of `second` has, to the completion: the
// error of `second` when it failed, an empty list without `second`, nothing without `first`.
template <class T, class K>
void intersect(const CoreModels<T>& first, const CoreModels<T>& second, K T::*key,
               const CoreModelsCompletion<T>& completion) {
    if (second.error)
        completion(std::nullopt, second.error);
    else if (!second.models)
        completion(std::vector<std::shared_ptr<T>>(), nullptr);
    else if (!first.models)
        completion(std::nullopt, nullptr);
    else
        completion(keepShared(*first.models, *second.models, key), nullptr);
}

inline void appendKey(std::vector<platform::objectstore::Scalar>& keys, std::int64_t key) {
    keys.emplace_back(key);
}
inline void appendKey(std::vector<platform::objectstore::Scalar>& keys,
                      const std::optional<std::string>& key) {
    if (key)
        keys.emplace_back(*key);
}

// The links whose protocol has that name, ignoring letter case (Unicode): read only these for
// linkedOwners, which keeps no others.
inline platform::objectstore::Predicate linksOfProtocol(const std::string& protocol) {
    return platform::objectstore::key("protocols.protocol").equalsIgnoringCase(protocol);
}

// The active owners (records R read as M) that the links tie to the protocol: the owner keys of
// the links whose protocol has that name (ignoring letter case (Unicode)), in link order; then the
// active owners with one of those keys ("IN" an empty list finds none), in the database's order.
template <class R, class M, class L, class K>
CoreModels<M> linkedOwners(const CoreModels<L>& links, const std::string& protocol, K L::*linkKey,
                           const std::string& ownerKey) {
    if (links.error)
        return {std::nullopt, links.error};
    const std::string name = BPCHelperMethods::uppercased(protocol);
    std::vector<platform::objectstore::Scalar> keys;
    for (const auto& link : *links.models)
        if (link->protocols && link->protocols->protocol &&
            BPCHelperMethods::uppercased(*link->protocols->protocol) == name)
            appendKey(keys, link.get()->*linkKey);
    CoreModels<M> answer;
    BaseRepository::fetchCoreModels<R, M>(
        platform::objectstore::key(ownerKey).in(keys), true,
        [&](std::optional<std::vector<std::shared_ptr<M>>> models, BaseExceptionPtr error) {
            answer = {std::move(models), std::move(error)};
        });
    return answer;
}

} // namespace zephbpc::corelists
