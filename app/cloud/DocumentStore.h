#pragma once

#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentSnapshot.h"
#include "app/cloud/ListenerRegistration.h"
#include "app/cloud/QuerySnapshot.h"
#include "platform/error/Error.h"

#include <functional>
#include <optional>
#include <string>

// The cloud document database as the application uses it: read-only listening to documents and
// collections after a sign-in with a custom token that the account server issues. Every
// callback and completion runs later on the main executor, never inside the call that caused
// it; a removed listener is never called again. Calls are made on the main executor.
class DocumentStore {
public:
    using SignInCompletion = std::function<void(const std::optional<platform::Error>& error)>;
    // A snapshot or an error: exactly one of the two is present. An error of
    // DocumentStoreError::resourceExhausted tells that the latest content of the target was too
    // large to take: the listener goes on, and the next content taken brings a snapshot (with or
    // without changes). Any other error ends the listener.
    using DocumentListener = std::function<void(const std::optional<DocumentSnapshot>& snapshot,
                                                const std::optional<platform::Error>& error)>;
    using QueryListener = std::function<void(const std::optional<QuerySnapshot>& snapshot,
                                             const std::optional<platform::Error>& error)>;

    virtual ~DocumentStore() = default;

    // Reads the project settings (once; later calls do nothing).
    virtual void configure() = 0;
    // Whether snapshots are kept in, and first served from, the on-disk cache. Set before the
    // first listener; on by default.
    virtual void setPersistenceEnabled(bool enabled) = 0;

    // Exchanges the custom token for a sign-in that lasts across runs until signOut.
    virtual void signInWithCustomToken(const std::string& token, SignInCompletion completion) = 0;
    // Ends the sign-in; an error when it could not be forgotten.
    virtual std::optional<platform::Error> signOut() = 0;
    virtual bool isSignedIn() const = 0;

    // Listens to a document path (an error callback follows for a collection path). Every
    // snapshot carries the document (or its absence) and whether it came from the cache. With
    // `includeMetadataChanges` a snapshot also follows when only that flag changed.
    virtual ListenerRegistration addDocumentListener(const DocumentPath& path,
                                                     bool includeMetadataChanges,
                                                     DocumentListener listener) = 0;
    // Listens to the documents of a collection path (an error callback follows for a document
    // path). Each snapshot carries the changes since the previous one, and the whole collection;
    // a snapshot without changes follows when the from-cache flag changed and
    // `includeMetadataChanges` is set, and with the server's first state when the previous run
    // ended before its listener of the path had ended (killed), whatever the flag.
    virtual ListenerRegistration addCollectionListener(const DocumentPath& path,
                                                       bool includeMetadataChanges,
                                                       QueryListener listener) = 0;
};
