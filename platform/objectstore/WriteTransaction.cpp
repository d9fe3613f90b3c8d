/*
 * Puts each operation that reaches the engine through run, which turns an engine failure into a
 * stored error and makes later operations return false without touching the engine. A success also
 * marks the transaction as changed, except for metadata, which puts the mark back. Exceptions of
 * other types pass through to the caller.
 */
#include "platform/objectstore/WriteTransaction.h"

#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/internal/Engine.h"
#include "platform/objectstore/internal/SqlError.h"

#include <set>

namespace platform::objectstore {

template <class Op> bool WriteTransaction::run(const Op& op) {
    if (error_)
        return false;
    if (failFirstOperation_) {
        // Cleared first, so just one fault is injected; the stored error alone blocks what
        // follows.
        failFirstOperation_ = false;
        error_ = makeError(ObjectStoreError::WriteFailed, "injected write fault");
        return false;
    }
    try {
        op();
        // Reached only when op returned without throwing; an operation that found nothing to do
        // counts as a change too.
        changed_ = true;
        return true;
    } catch (const internal::StoreFailure& e) {
        error_ = e.error();
    } catch (const internal::SqlError& e) {
        error_ = makeError(ObjectStoreError::WriteFailed, e.what(),
                           std::make_shared<Error>(e.toError()));
    }
    return false;
}

bool WriteTransaction::add(const RecordPtr& record, AddPolicy policy) {
    return add(RecordList{record}, policy);
}

bool WriteTransaction::add(const RecordList& records, AddPolicy policy) {
    return run([&] { engine_.add(records, policy); });
}

bool WriteTransaction::load(const RecordList& records) {
    return run([&] { engine_.load(records); });
}

bool WriteTransaction::remove(const Record& record) {
    return run([&] { engine_.remove(record); });
}

bool WriteTransaction::removeAll(const RecordClass& recordClass) {
    return run([&] {
        engine_.requireDeclared(recordClass);
        engine_.removeAll(recordClass.name());
    });
}

bool WriteTransaction::removeAllExcept(const std::vector<std::string>& keep) {
    return run([&] {
        const std::set<std::string> spared(keep.begin(), keep.end());
        // Goes by the stored catalog, so classes the file holds but the program no longer declares
        // are emptied too.
        for (const internal::StoredClass& cls : engine_.catalog().classes())
            if (!spared.count(cls.name))
                engine_.removeAll(cls.name);
    });
}

bool WriteTransaction::setMetadata(const std::string& key,
                                   const std::optional<std::string>& value) {
    // rfind from position 0 can match only at the start: "a__b" passes, "__a" fails.
    if (key.empty() || key.rfind("__", 0) == 0) {
        fail(makeError(ObjectStoreError::WriteFailed, "metadata keys must not start with \"__\""));
        return false;
    }
    const bool changed = changed_;
    const bool ok = run([&] { engine_.setMetadata(key, value); });
    changed_ = changed; // metadata alone does not count as a change of records
    return ok;
}

void WriteTransaction::fail(Error error) {
    if (!error_)
        error_ = std::move(error);
}

} // namespace platform::objectstore
