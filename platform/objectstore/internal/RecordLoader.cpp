/*
 * Reads stored rows and joins them into graphs of records. readRow keeps a row's plain fields as a
 * record and its link targets as row ids in rows_; row() and listOf() fetch what is not there yet,
 * while preload() fills whole tables beforehand. build() follows those ids with a stack of its own
 * and takes its records from create(). Pointers to a Row are held throughout, which works because
 * an unordered_map does not move its elements as it grows. The `built` and `depth` marks in a Row
 * belong to one graph and are cleared when build() ends.
 */
#include "platform/objectstore/internal/RecordLoader.h"

#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/internal/Engine.h"
#include "platform/objectstore/internal/RecordIdentity.h"

#include <algorithm>
#include <sqlite3.h>

namespace platform::objectstore::internal {

// A stored column as a value of the field's kind; std::monostate when it holds nothing usable
// (a column added by a later schema reads as the record's default).
Value columnValue(FieldKind kind, const SqlStatement& s, int column) {
    // SQLite types each value, not the column, so the stored type is checked first. An integer 3
    // in a Double column reads as 3.0, but a number in a Text column counts as nothing.
    const int type = s.type(column);
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::OptionalText:
        if (type == SQLITE_TEXT)
            return s.text(column);
        break;
    case FieldKind::Int64:
    case FieldKind::Link:
        if (type == SQLITE_INTEGER)
            return s.int64(column);
        break;
    case FieldKind::Double:
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
            return s.real(column);
        break;
    case FieldKind::Bool:
        if (type == SQLITE_INTEGER)
            return s.int64(column) != 0;
        break;
    case FieldKind::Date:
        if (type == SQLITE_INTEGER)
            return fromMicros(s.int64(column));
        break;
    case FieldKind::List:
        break;
    }
    return std::monostate{};
}

// Expects the row id in column 0 and then the fields in the order of sql.columns. Reading a row
// again replaces its record, links and lists.
std::int64_t RecordLoader::readRow(const RecordClass& cls, SqlStatement& statement) {
    const ClassSql& sql = engine_.sql(cls);
    const std::int64_t id = statement.int64(0);
    Row& row = rows_[{&cls, id}];
    // The plain fields go straight into a record, which the first create() hands out.
    row.record = cls.create();
    row.handedOut = false;
    row.links.assign(sql.links.size(), std::nullopt);
    const auto& fields = cls.fields();
    int column = 1;
    std::size_t link = 0;
    for (std::size_t i : sql.columns) {
        const Field& field = fields[i];
        Value value = columnValue(field.kind(), statement, column++);
        if (field.kind() == FieldKind::Link) {
            if (auto* target = std::get_if<std::int64_t>(&value))
                row.links[link] = *target;
            // Counted for empty links too, so places stay in step with sql.links: a null followed
            // by 7 gives {nothing, 7}.
            ++link;
        } else if (field.kind() == FieldKind::OptionalText ||
                   !std::holds_alternative<std::monostate>(value)) {
            // An absent optional text is set too: the class's default may be an empty text.
            field.set(*row.record, std::move(value));
        }
    }
    // Nothing here means "not read yet", which listOf() tells apart from a list that was read and
    // is empty.
    row.lists.assign(sql.lists.size(), std::nullopt);
    return id;
}

// Answers null when no such row exists. The pointer stays valid while other rows are added.
RecordLoader::Row* RecordLoader::row(const RecordClass& cls, std::int64_t id) {
    const Key key{&cls, id};
    if (auto it = rows_.find(key); it != rows_.end())
        return &it->second;
    // An id already looked up in vain, or absent from a table read whole, needs no query.
    if (missing_.count(key) || preloaded_.count(&cls))
        return nullptr;
    SqlStatement& select = statement(cls, -1, engine_.sql(cls).selectById);
    select.bindInt64(1, id);
    if (!select.step()) {
        missing_.insert(key);
        return nullptr;
    }
    readRow(cls, select);
    select.reset();
    return &rows_[key];
}

const std::vector<std::int64_t>& RecordLoader::listOf(const RecordClass& cls, std::int64_t id,
                                                      Row& row, std::size_t field) {
    const ClassSql& sql = engine_.sql(cls);
    std::size_t which = 0;
    // `field` must be a list field of the class, as the search has no other end.
    while (sql.lists[which] != field)
        ++which;
    auto& list = row.lists[which];
    if (!list) {
        SqlStatement& select =
            statement(cls, static_cast<std::int64_t>(which), sql.listSelect[which]);
        select.bindInt64(1, id);
        list.emplace();
        // Read to the end at once, so the shared statement is free when a record deeper in the
        // graph needs the same list.
        while (select.step())
            list->push_back(select.int64(0));
    }
    return *list;
}

void RecordLoader::preload(const std::vector<const RecordClass*>& classes) {
    std::vector<const RecordClass*> pending(classes.begin(), classes.end());
    while (!pending.empty()) {
        const RecordClass& cls = *pending.back();
        pending.pop_back();
        // Each class is read once, which also ends the walk when classes refer to each other in a
        // circle.
        if (!preloaded_.insert(&cls).second)
            continue;
        const ClassSql& sql = engine_.sql(cls);
        SqlStatement& all = engine_.db().statement(sql.select);
        while (all.step()) {
            // Each list starts as read and empty, so owners without elements cause no query later.
            // The loop over elements below relies on it when it appends.
            Row& row = rows_[{&cls, readRow(cls, all)}];
            for (auto& list : row.lists)
                list.emplace();
        }
        for (std::size_t which = 0; which < sql.lists.size(); ++which) {
            SqlStatement& elements = engine_.db().statement(sql.listSelectAll[which]);
            auto owner = rows_.end();
            while (elements.step()) {
                const std::int64_t id = elements.int64(0);
                // The last owner is kept, so neighbouring elements share one lookup: owners 4, 4,
                // 9 take two. No row is added in this loop, so the iterator stays valid.
                if (owner == rows_.end() || owner->first.second != id)
                    owner = rows_.find({&cls, id});
                if (owner != rows_.end())
                    owner->second.lists[which]->push_back(elements.int64(1));
            }
        }
        for (const Field& field : cls.fields())
            if (isRelation(field.kind()))
                pending.push_back(&field.target());
    }
}

SqlStatement& RecordLoader::statement(const RecordClass& cls, std::int64_t which,
                                      const std::string& sql) {
    // The key is the class and `which`; the SQL text matters only on the first call.
    SqlStatement*& cached = statements_[{&cls, which}];
    if (!cached)
        cached = &engine_.db().statement(sql);
    else
        cached->reset();
    return *cached;
}

RecordPtr RecordLoader::create(const RecordClass& cls, std::int64_t id, Row& row, bool shallow) {
    RecordPtr record;
    // The first caller gets the row's own record, which saves a copy. The row keeps its pointer,
    // since later copies are made from it.
    if (!row.handedOut) {
        record = row.record;
        row.handedOut = true;
    } else {
        // Another record of the same row: a copy of the one handed out, its links and lists
        // left empty.
        record = cls.copy(*row.record);
        // By now build() may have filled the first record's relations; keeping them would tie this
        // copy to another graph.
        for (const Field& field : cls.fields()) {
            if (field.kind() == FieldKind::Link)
                field.set(*record, RecordPtr());
            else if (field.kind() == FieldKind::List)
                field.set(*record, RecordList());
        }
    }
    RecordIdentity::mark(*record, engine_.fileId(), id, shallow);
    return record;
}

// Answers null when the root's row does not exist. Each turn of the loop takes one step for the
// top frame: it finishes the record, passes a plain field, stores a completed relation, or takes
// the next target.
RecordPtr RecordLoader::build(const RecordClass& rootClass, std::int64_t rootId) {
    struct Frame {
        const RecordClass* cls;
        std::int64_t id;
        Row* row;
        RecordPtr record;
        std::size_t field = 0; // the link or list being filled
        std::size_t next = 0;  // its next element
        RecordList elements;
        // The shallowest place on the path that a cycle below this record was cut at: when it
        // is this record's own, its graph is the same wherever it is reached.
        std::size_t lowestCut = notOnPath;
    };
    if (auto shared = standalone_.find({&rootClass, rootId}); shared != standalone_.end())
        return shared->second;
    Row* rootRow = row(rootClass, rootId);
    if (!rootRow)
        return nullptr;
    if (plainOnly_)
        return create(rootClass, rootId, *rootRow, true);
    // The rows this graph made records of; their marks are cleared when it is done.
    std::vector<Row*> marked;
    // A destructor clears the marks, so they go even when a read throws. A mark left behind would
    // make the next graph reuse this one's records.
    struct ClearMarks {
        std::vector<Row*>& rows;
        ~ClearMarks() {
            for (Row* row : rows) {
                row->built.reset();
                row->depth = notOnPath;
            }
        }
    } clearMarks{marked};
    std::vector<Frame> stack;
    stack.reserve(16);
    stack.push_back(
        {&rootClass, rootId, rootRow, create(rootClass, rootId, *rootRow, false), 0, 0, {}});
    rootRow->depth = 0;
    marked.push_back(rootRow);
    RecordPtr root = stack.back().record;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& fields = frame.cls->fields();
        // All fields are done. What is still needed is copied out before the pop, which ends the
        // life of `frame`.
        if (frame.field == fields.size()) {
            const std::size_t depth = stack.size() - 1;
            const std::size_t lowestCut = frame.lowestCut;
            RecordPtr done = std::move(frame.record);
            frame.row->depth = notOnPath;
            frame.row->built = done;
            // With the path A(0), B(1), C(2) and C linking back to B, the cut is at 1: C fails the
            // test (1 < 2), B passes (1 >= 1). Without a cut the value is the largest size_t and
            // passes.
            if (shareStandalone_ && lowestCut >= depth)
                standalone_.emplace(Key{frame.cls, frame.id}, done);
            stack.pop_back();
            if (!stack.empty()) {
                // The parent learns of the shallowest cut below it and receives the finished child
                // as its next element.
                stack.back().lowestCut = std::min(stack.back().lowestCut, lowestCut);
                stack.back().elements.push_back(std::move(done));
            }
            continue;
        }
        const Field& field = fields[frame.field];
        if (!isRelation(field.kind())) {
            ++frame.field;
            continue;
        }
        // A link is handled as a list of one target, or of none when it is empty.
        std::int64_t single = 0;
        const std::int64_t* targets = &single;
        std::size_t count = 0;
        if (field.kind() == FieldKind::Link) {
            const auto& links = engine_.sql(*frame.cls).links;
            const std::size_t link = static_cast<std::size_t>(
                std::find(links.begin(), links.end(), frame.field) - links.begin());
            if (const auto& target = frame.row->links[link]) {
                single = *target;
                count = 1;
            }
        } else {
            const auto& list = listOf(*frame.cls, frame.id, *frame.row, frame.field);
            targets = list.data();
            count = list.size();
            if (frame.next == 0)
                frame.elements.reserve(count);
        }
        if (frame.next == count) {
            // `elements` is empty for a null link and also for one whose row is missing; both give
            // an empty pointer.
            if (field.kind() == FieldKind::Link)
                field.set(*frame.record, frame.elements.empty() ? RecordPtr() : frame.elements[0]);
            else
                field.set(*frame.record, std::move(frame.elements));
            frame.elements.clear();
            frame.next = 0;
            ++frame.field;
            continue;
        }
        const RecordClass& target = field.target();
        // Advanced before the child is pushed, so the parent goes on with the next target when it
        // is on top again.
        const std::int64_t targetId = targets[frame.next++];
        if (shareStandalone_)
            if (auto shared = standalone_.find({&target, targetId}); shared != standalone_.end()) {
                frame.elements.push_back(shared->second);
                continue;
            }
        Row* targetRow = row(target, targetId);
        if (!targetRow)
            continue; // a dangling reference reads as nothing
        // Already finished in this graph, so both places share one object.
        if (targetRow->built) {
            frame.elements.push_back(targetRow->built);
            continue;
        }
        // The target is still being filled further up the path. Linking to it would close a cycle
        // of shared pointers, so a shallow copy stands in and the depth of the cut is noted.
        if (targetRow->depth != notOnPath) {
            frame.lowestCut = std::min(frame.lowestCut, targetRow->depth);
            frame.elements.push_back(create(target, targetId, *targetRow, true));
            continue;
        }
        RecordPtr child = create(target, targetId, *targetRow, false);
        // The size before the push is the index the new frame will have.
        targetRow->depth = stack.size();
        marked.push_back(targetRow);
        stack.push_back(
            {&target, targetId, targetRow, std::move(child), 0, 0, {}}); // `frame` is invalid
    }
    return root;
}

} // namespace platform::objectstore::internal
