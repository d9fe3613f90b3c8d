#pragma once

#include "ZephBPC/api/DIManagerMock.h"
#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/BaseRepository.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

// Base of the in-memory repository doubles: they answer from the mock inventory of
// DIManagerMock::shared() (read afresh at every call), never from the database. Core-model
// answers are the mock's own objects; record answers are new records converted from them. A
// double answers like its database repository (the same keys, upper-casing, active filter and
// first match); operations it does not cover return at once without calling their completion.
class RepositoryMock : public BaseRepository {
protected:
    static std::shared_ptr<zephcore::ZephLocalDataModel> mockData() {
        return DIManagerMock::shared().mockDataList();
    }

    // The models the predicate accepts, in order.
    template <class M, class P>
    static std::vector<std::shared_ptr<M>> kept(const std::vector<std::shared_ptr<M>>& models,
                                                P accept) {
        std::vector<std::shared_ptr<M>> result;
        for (const auto& model : models)
            if (model && accept(*model))
                result.push_back(model);
        return result;
    }
    template <class M>
    static std::vector<std::shared_ptr<M>> active(const std::vector<std::shared_ptr<M>>& models) {
        return kept(models, [](const M& model) { return model.active; });
    }
    // The link lists of the parents, one after the other.
    template <class P, class L>
    static std::vector<std::shared_ptr<L>> gathered(const std::vector<std::shared_ptr<P>>& parents,
                                                    std::vector<std::shared_ptr<L>> P::*links) {
        std::vector<std::shared_ptr<L>> all;
        for (const auto& parent : parents)
            if (parent)
                all.insert(all.end(), (parent.get()->*links).begin(), (parent.get()->*links).end());
        return all;
    }
    // The protocol-DNS links of the parents whose owner key equals `owner`, whose protocol has
    // the name (upper-cased) and, when a DNS identifier is given, whose DNS entry has it.
    template <class P, class L, class K>
    static std::vector<std::shared_ptr<L>>
    matchingLinks(const std::vector<std::shared_ptr<P>>& parents,
                  std::vector<std::shared_ptr<L>> P::*links, K L::*ownerKey, const K& owner,
                  const std::string& protocol, std::optional<std::int64_t> dnsId = std::nullopt) {
        const std::string name = upper(protocol);
        return kept(gathered(parents, links), [&](const L& link) {
            return link.*ownerKey == owner && link.protocols && link.protocols->protocol == name &&
                   (!dnsId || (link.dns && link.dns->dnsid == *dnsId));
        });
    }

    // True when a list element's key equals the value.
    template <class M, class K, class V>
    static bool holds(const std::vector<std::shared_ptr<M>>& list, K M::*key, const V& value) {
        return std::any_of(list.begin(), list.end(), [&](const auto& element) {
            return element && element.get()->*key == value;
        });
    }

    // The record made from the first model; nothing without one, a new empty record when the
    // model does not convert.
    template <class R, class M>
    static std::shared_ptr<R> firstRecord(const std::vector<std::shared_ptr<M>>& models) {
        if (models.empty())
            return nullptr;
        auto converted = records<R>(std::vector{models.front()});
        return converted.empty() ? std::make_shared<R>() : converted.front();
    }
    // The records made from the models; an empty list when one does not convert.
    template <class R, class M>
    static std::vector<std::shared_ptr<R>> records(const std::vector<std::shared_ptr<M>>& models) {
        std::vector<std::shared_ptr<R>> result;
        convertToRecord<M, R>(models, [&](auto converted, BaseExceptionPtr) {
            if (converted)
                result = std::move(*converted);
        });
        return result;
    }

    static std::string upper(const std::string& text) { return BPCHelperMethods::uppercased(text); }
};

} // namespace zephbpc
