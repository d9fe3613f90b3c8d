#pragma once

#include "platform/error/Error.h"
#include "platform/objectstore/WriteTransaction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct DefaultAccount;

// The operations of one write transaction of the library's database (see Database::write).
// Adding a record stores everything it reaches, like the object store's own add, except that
// the VPN passwords of the default accounts among them go to the keychain (once the transaction
// has committed) and their column stays empty. Each operation returns true on success; the
// first failure dooms the transaction.
class DatabaseTransaction {
public:
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

    bool add(const platform::objectstore::RecordPtr& record);
    bool add(const platform::objectstore::RecordList& records);
    template <class T> bool add(const std::vector<std::shared_ptr<T>>& records) {
        return add(platform::objectstore::RecordList(records.begin(), records.end()));
    }

    // The object store's bulk load (into classes emptied before), with the same care for the
    // default accounts' passwords.
    bool load(const platform::objectstore::RecordList& records);

    bool remove(const platform::objectstore::Record& record);
    bool removeAll(const platform::objectstore::RecordClass& recordClass) {
        emptied_ = true;
        return tx_.removeAll(recordClass);
    }
    bool removeAllExcept(const std::vector<std::string>& keep) {
        emptied_ = true;
        return tx_.removeAllExcept(keep);
    }
    bool setMetadata(const std::string& key, const std::optional<std::string>& value) {
        return tx_.setMetadata(key, value);
    }
    void fail(platform::Error error) { tx_.fail(std::move(error)); }
    bool failed() const { return tx_.failed(); }

private:
    friend class Database;
    explicit DatabaseTransaction(platform::objectstore::WriteTransaction& tx) : tx_(tx) {}

    template <class Write>
    bool withSecretsHidden(const platform::objectstore::RecordList& records, const Write& write);

    platform::objectstore::WriteTransaction& tx_;
    // The default accounts written, with their passwords, for the keychain after the commit.
    std::vector<std::shared_ptr<DefaultAccount>> secrets_;
    // What the transaction wrote, for the key index of a batch: the records added (with all
    // they reach), the classes of the records removed, and whether classes were emptied.
    platform::objectstore::RecordList added_;
    std::vector<const platform::objectstore::RecordClass*> removed_;
    bool emptied_ = false;
};

} // namespace zephbpc
