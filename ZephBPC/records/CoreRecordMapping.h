#pragma once

#include "platform/objectstore/FlatIndex.h"
#include "platform/objectstore/Record.h"
#include "platform/objectstore/RecordGraph.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::objectstore {
class TableReader;
}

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
    // named only by switch entries is stored from the first of them. Protocols that list each
    // other as switches link their records in a cycle, so the graph unlinks itself when it goes.
    static platform::objectstore::OwnedRecordGraph
    inventoryRecord(const zephcore::ZephLocalDataModel& model);

    // Reads record snapshots as core models. One reader gives one core model per record object
    // it meets, so that a record reached twice within a graph is one model.
    class Reader {
    public:
        template <class M> std::shared_ptr<M> read(const platform::objectstore::Record& record);

    private:
        platform::objectstore::FlatIndex read_; // a record's address to its model in models_
        std::vector<std::shared_ptr<void>> models_;
    };

    // Core models straight from stored rows, without record snapshots: the tables of the given
    // classes and of every class their links and lists reach, read whole (one statement per
    // table and per list). A model is what reading its record and converting it with a Reader
    // gives: its graph as one record read gives it, a record reached twice within it being one
    // model and one reached again through a cycle (protocols that switch to each other) having
    // its plain fields only. A model whose graph can reach no cycle is one object wherever it
    // is reached (callers must not change the models).
    class TableGraph {
    public:
        // Reads through `reader`, which throws what the store's reads throw.
        TableGraph(platform::objectstore::TableReader& reader,
                   const std::vector<const platform::objectstore::RecordClass*>& classes);
        ~TableGraph();
        TableGraph(const TableGraph&) = delete;
        TableGraph& operator=(const TableGraph&) = delete;

        // The model of the row of that class (one of the classes read); nothing for a row the
        // table does not have.
        template <class M>
        std::shared_ptr<M> model(const platform::objectstore::RecordClass& cls, std::int64_t row);

        struct Tables;

    private:
        std::unique_ptr<Tables> tables_;
    };
};

} // namespace zephbpc
