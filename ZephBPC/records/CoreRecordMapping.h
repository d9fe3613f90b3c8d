#pragma once

#include "platform/objectstore/Record.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zephcore {
class ZephLocalDataModel;
}

namespace zephbpc {

struct RepositoryLocalDataModel;

// Core models and records mapped onto each other field by field, without JSON text or trees in
// between, with the outcome of the JSON route: a core model's key read by the record field of
// the same JSON key (absent values leave the record's default), a record's field read by the
// core model's key of the same name (absent values leave the model's default).
class CoreRecordMapping {
public:
    // The root record of a whole inventory: one record per core object (an object reached
    // twice is one record), lists in order. A protocol that a switch list, a protocol-DNS
    // entry or an OpenVPN entry names is the top-level protocol of that name when there is
    // one (its own port, port range, multiport flag and configuration are kept); a protocol
    // named only by switch entries is stored from the first of them.
    static std::shared_ptr<RepositoryLocalDataModel>
    inventoryRecord(const zephcore::ZephLocalDataModel& model);

    // Reads record snapshots as core models. One reader gives one core model per record object
    // it meets, so that a record reached twice within a graph is one model.
    class Reader {
    public:
        template <class M> std::shared_ptr<M> read(const platform::objectstore::Record& record);

    private:
        std::unordered_map<const platform::objectstore::Record*, std::shared_ptr<void>> read_;
    };
};

} // namespace zephbpc
