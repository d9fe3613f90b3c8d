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

std::int64_t RecordLoader::readRow(const RecordClass& cls, SqlStatement& statement) {
    const ClassSql& sql = engine_.sql(cls);
    const std::int64_t id = statement.int64(0);
    Row& row = rows_[{&cls, id}];
    row.values.assign(cls.fields().size(), std::monostate{});
    row.lists.assign(sql.lists.size(), std::nullopt);
    int column = 1;
    for (std::size_t field : sql.columns)
        row.values[field] = columnValue(cls.fields()[field].kind(), statement, column++);
    return id;
}

const RecordLoader::Row* RecordLoader::row(const RecordClass& cls, std::int64_t id) {
    const Key key{&cls, id};
    if (auto it = rows_.find(key); it != rows_.end())
        return &it->second;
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
    while (sql.lists[which] != field)
        ++which;
    auto& list = row.lists[which];
    if (!list) {
        SqlStatement& select =
            statement(cls, static_cast<std::int64_t>(which), sql.listSelect[which]);
        select.bindInt64(1, id);
        list.emplace();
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
        if (!preloaded_.insert(&cls).second)
            continue;
        const ClassSql& sql = engine_.sql(cls);
        SqlStatement& all = engine_.db().statement(sql.select);
        while (all.step()) {
            Row& row = rows_[{&cls, readRow(cls, all)}];
            for (auto& list : row.lists)
                list.emplace();
        }
        for (std::size_t which = 0; which < sql.lists.size(); ++which) {
            SqlStatement& elements = engine_.db().statement(sql.listSelectAll[which]);
            auto owner = rows_.end();
            while (elements.step()) {
                const std::int64_t id = elements.int64(0);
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
    SqlStatement*& cached = statements_[{&cls, which}];
    if (!cached)
        cached = &engine_.db().statement(sql);
    else
        cached->reset();
    return *cached;
}

RecordPtr RecordLoader::create(const RecordClass& cls, std::int64_t id, const Row& row,
                               bool shallow) {
    RecordPtr record = cls.create();
    const auto& fields = cls.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldKind kind = fields[i].kind();
        if (isRelation(kind))
            continue;
        const Value& value = row.values[i];
        // An absent optional text is set too: the class's default may be an empty text.
        if (kind == FieldKind::OptionalText || !std::holds_alternative<std::monostate>(value))
            fields[i].set(*record, value);
    }
    RecordIdentity::mark(*record, engine_.fileId(), id, shallow);
    return record;
}

RecordPtr RecordLoader::build(const RecordClass& rootClass, std::int64_t rootId) {
    struct Frame {
        const RecordClass* cls;
        std::int64_t id;
        RecordPtr record;
        std::size_t field = 0; // the link or list being filled
        std::size_t next = 0;  // its next element
        RecordList elements;
        // The shallowest place on the path that a cycle below this record was cut at: when it
        // is this record's own, its graph is the same wherever it is reached.
        std::size_t lowestCut = static_cast<std::size_t>(-1);
    };
    if (auto shared = standalone_.find({&rootClass, rootId}); shared != standalone_.end())
        return shared->second;
    const Row* rootRow = row(rootClass, rootId);
    if (!rootRow)
        return nullptr;
    if (plainOnly_)
        return create(rootClass, rootId, *rootRow, true);
    std::unordered_map<Key, RecordPtr, KeyHash> built;
    std::unordered_map<Key, std::size_t, KeyHash> onPath; // with its depth
    std::vector<Frame> stack;
    stack.push_back({&rootClass, rootId, create(rootClass, rootId, *rootRow, false), 0, 0, {}});
    onPath.emplace(Key{&rootClass, rootId}, 0);
    RecordPtr root = stack.back().record;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& fields = frame.cls->fields();
        if (frame.field == fields.size()) {
            const Key key{frame.cls, frame.id};
            const std::size_t depth = stack.size() - 1;
            const std::size_t lowestCut = frame.lowestCut;
            RecordPtr done = std::move(frame.record);
            onPath.erase(key);
            built[key] = done;
            if (shareStandalone_ && lowestCut >= depth)
                standalone_.emplace(key, done);
            stack.pop_back();
            if (!stack.empty()) {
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
        Row& ownRow = rows_[{frame.cls, frame.id}];
        std::vector<std::int64_t> single;
        const std::vector<std::int64_t>* targets = &single;
        if (field.kind() == FieldKind::Link) {
            if (auto* target = std::get_if<std::int64_t>(&ownRow.values[frame.field]))
                single.push_back(*target);
        } else {
            targets = &listOf(*frame.cls, frame.id, ownRow, frame.field);
        }
        if (frame.next == targets->size()) {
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
        const Key key{&target, (*targets)[frame.next++]};
        if (auto it = built.find(key); it != built.end()) {
            frame.elements.push_back(it->second);
            continue;
        }
        if (auto shared = standalone_.find(key); shared != standalone_.end()) {
            frame.elements.push_back(shared->second);
            continue;
        }
        const Row* targetRow = row(target, key.second);
        if (!targetRow)
            continue; // a dangling reference reads as nothing
        if (auto cut = onPath.find(key); cut != onPath.end()) {
            frame.lowestCut = std::min(frame.lowestCut, cut->second);
            frame.elements.push_back(create(target, key.second, *targetRow, true));
            continue;
        }
        RecordPtr child = create(target, key.second, *targetRow, false);
        onPath.emplace(key, stack.size());
        stack.push_back(
            {&target, key.second, std::move(child), 0, 0, {}}); // `frame` is invalid from here
    }
    return root;
}

} // namespace platform::objectstore::internal
