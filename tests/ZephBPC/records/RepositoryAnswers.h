#pragma once

#include "ZephBPC/records/BaseException.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephCore/ZephReseller.h"
#include "frameworks/ZephCore/ZephTimestamp.h"
#include "platform/objectstore/Record.h"
#include "platform/objectstore/RecordClass.h"

#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What a repository operation answered, in comparable form: how often its completion ran, the
// keys of the records or models it answered (nothing: no answer), and the error code.
struct Answer {
    int calls = 1;
    std::optional<std::vector<std::string>> ids;
    std::optional<std::int64_t> error;
    friend bool operator==(const Answer&, const Answer&) = default;
};

inline void PrintTo(const Answer& a, std::ostream* out) {
    *out << "{calls " << a.calls << ", ids ";
    if (a.ids) {
        *out << "[";
        for (const auto& id : *a.ids)
            *out << id << " ";
        *out << "]";
    } else {
        *out << "none";
    }
    *out << ", error " << (a.error ? std::to_string(*a.error) : "none") << "}";
}

inline Answer ids(std::vector<std::string> keys) {
    return {1, std::move(keys), std::nullopt};
}
inline Answer nothing() {
    return {1, std::nullopt, std::nullopt};
}
inline Answer failure(std::int64_t code) {
    return {1, std::nullopt, code};
}
// An operation that returned without calling its completion.
inline Answer noCall() {
    return {0, std::nullopt, std::nullopt};
}

// The primary-key value of a record.
inline std::string idOf(const platform::objectstore::Record& record) {
    const auto* key = record.recordClass().primaryKey();
    const auto value = key->get(record);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return "(none)";
}
inline std::string idOf(const zephcore::ZephCountry& m) {
    return m.country.value_or("(none)");
}
inline std::string idOf(const zephcore::ZephCity& m) {
    return std::to_string(m.cityId);
}
inline std::string idOf(const zephcore::ZephChannel& m) {
    return std::to_string(m.channelId);
}
inline std::string idOf(const zephcore::ZephGroups& m) {
    return m.groupId;
}
inline std::string idOf(const zephcore::ZephPackages& m) {
    return m.packageId;
}
inline std::string idOf(const zephcore::ZephProtocol& m) {
    return m.protocol.value_or("(none)");
}
inline std::string idOf(const zephcore::ZephReseller& m) {
    return std::to_string(m.resellerId);
}
inline std::string idOf(const zephcore::ZephTimestamp& m) {
    return std::to_string(m.localTimeStamp);
}

template <class T> Answer answerOf(const std::shared_ptr<T>& found) {
    return found ? ids({idOf(*found)}) : nothing();
}
template <class T> Answer answerOf(const std::vector<std::shared_ptr<T>>& found) {
    std::vector<std::string> keys;
    for (const auto& f : found)
        keys.push_back(idOf(*f));
    return ids(keys);
}

// Runs an operation that answers a list of core models through a completion.
template <class M>
Answer listed(const std::function<void(const zephbpc::CoreModelsCompletion<M>&)>& operation) {
    Answer answer = noCall();
    operation([&](std::optional<std::vector<std::shared_ptr<M>>> models,
                  zephbpc::BaseExceptionPtr error) {
        ++answer.calls;
        answer.ids.reset();
        if (models)
            answer.ids = answerOf(*models).ids;
        answer.error = error ? std::optional(error->errorCode) : std::nullopt;
    });
    return answer;
}
// Runs an operation that answers one core model through a completion.
template <class M>
Answer single(const std::function<void(const zephbpc::CoreModelCompletion<M>&)>& operation) {
    Answer answer = noCall();
    operation([&](std::shared_ptr<M> model, zephbpc::BaseExceptionPtr error) {
        ++answer.calls;
        answer.ids = model ? std::optional(std::vector{idOf(*model)}) : std::nullopt;
        answer.error = error ? std::optional(error->errorCode) : std::nullopt;
    });
    return answer;
}

// One operation of a repository interface with its expected answer on the inventory fixture;
// `double_` tells whether the repository's double answers it too.
template <class Protocol> struct Row {
    const char* name;
    std::function<Answer(Protocol&)> run;
    Answer expected;
    bool double_ = true;
};

template <class Protocol>
void runTable(const std::vector<Row<Protocol>>& rows, Protocol& repository, bool isDouble) {
    for (const auto& row : rows) {
        if (isDouble && !row.double_)
            continue;
        SCOPED_TRACE(std::string(isDouble ? "double: " : "repository: ") + row.name);
        EXPECT_EQ(row.run(repository), row.expected);
    }
}
