#pragma once

#include "platform/error/Error.h"

#include <string>

namespace platform::objectstore {

// Errors of the object store: domain "ObjectStore" and one of these codes. A failure of SQLite
// itself is carried as the underlying error (domain "SQLite", the SQLite result code).
enum class ObjectStoreError {
    OpenFailed = 1,      // the file could not be opened or is not a database
    SchemaVersionTooNew, // the file was written with a newer schema version
    SchemaMismatch,      // a stored class or field has another kind or primary key
    UnknownClass,        // a record class that is not part of the store's schema
    InvalidPredicate,    // a predicate that does not fit the queried class
    InvalidRecord,       // a record that cannot be stored as it is
    NestedWrite,         // write() while a write transaction is open on this store
    ReadFailed,
    WriteFailed,  // an operation inside a write transaction failed
    CommitFailed, // the transaction could not be committed; nothing was written
    BackupFailed,
    RestoreFailed,
};

inline constexpr const char* objectStoreErrorDomain = "ObjectStore";

Error makeError(ObjectStoreError code, std::string message,
                std::shared_ptr<const Error> underlying = nullptr);

// True when `error` is an object-store error with that code.
bool isError(const Error& error, ObjectStoreError code);

// True when SQLite, at the root of `error`, says that the file is damaged or is no database at
// all (see DamagedDatabase).
bool isDamagedFile(const Error& error);

} // namespace platform::objectstore
