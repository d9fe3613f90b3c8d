/*
 * Keeps JSON documents in memory under slash-separated paths and reports what has changed since a
 * point the caller names. Writes end in store(), which swaps in an immutable shared text, keeps
 * the byte total and has changed() number the change, log it and wake waiters. Readers copy shared
 * pointers under the lock and can parse the texts after releasing it. A listener can take the
 * sequence from changesSince(), pass it to waitForChange(), then call changesSince() with it
 * again. Custom tokens, sessions and stream counters share the same mutex; store(), changed(),
 * find() and findCollection() don't lock it themselves, so their callers must hold it.
 */
#include "devservice/routes/CloudDocuments.h"

#include "platform/crypto/Crypto.h"
#include "platform/log/Log.h"
#include "platform/text/Split.h"

#include <fstream>
#include <set>
#include <sstream>

namespace devservice {

namespace fs = std::filesystem;
using platform::json::Json;

namespace {

// Bounds the change log. A listener further behind than the log reaches gets the full state from
// changesSince() instead of a list of changes.
constexpr std::size_t maxLoggedChanges = 10000;

// "nc_mac/welcome" gives "nc_mac"; a path without a slash gives an empty string.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string newToken(const char* prefix) {
    const auto bytes = platform::crypto::randomBytes(24);
    return prefix + platform::crypto::hex(bytes.data(), bytes.size());
}

// Field values carry their type as the key, as in {"string": "OK"}; the sibling keys used here are
// "integer", "boolean", "timestamp", "array" and "map".
Json text(const std::string& value) {
    return {{"string", value}};
}

Json timestampNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    // The nanos are what is left after the whole seconds: 1.5 s since the epoch becomes seconds 1
    // and nanos 500000000.
    return {
        {"timestamp",
         {{"seconds", seconds.count()},
          {"nanos", std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds).count()}}}};
}

Json reason(const std::string& title, const std::string& subtitle, bool required,
            const std::string& action) {
    return {{"map",
             {{"title", text(title)},
              {"subtitle", text(subtitle)},
              {"placeholder", text("Tell us more (optional)")},
              {"isReasonRequired", {{"boolean", required}}},
              {"action", text(action)}}}};
}

// The documents a fresh demo folder starts with, by path.
std::map<std::string, Json> demoDocuments() {
    // The keys double as file paths: useFolder() adds ".json" to them, so each must have an even
    // number of segments or loadFolder() would skip the file. The created_at value is the time of
    // this call.
    return {
        {"nc_mac/welcome",
         {{"title", text("Welcome to Velmora")},
          {"message", text("Your connection is private from the first tap. Pick a location and "
                           "connect.")},
          {"category", text("general")},
          {"type", text("temporary")},
          {"icon", text("info")},
          {"cta_primary_title", text("Explore locations")},
          {"cta_primary_action", text("open_screen")},
          {"cta_primary_value", text("locations")},
          {"created_at", timestampNow()},
          {"app_version_from", text("0")},
          {"app_version_to", text("99")}}},
        {"troubleshoot_mac/generic",
         {{"domain", text("zeph")},
          {"code", {{"integer", -99999}}},
          {"title", text("Cannot Connect")},
          {"message", text("We could not connect you (error %d). Try another location or "
                           "protocol.")},
          {"primary_cta", text("Troubleshoot")},
          {"secondary_cta", text("Contact Support")},
          {"action", text("troubleshoot")},
          {"url", text("https://www.velmora.com/applinks/error-support")}}},
        // The connect time-out's text, shown while the attempt goes on: Troubleshoot ends it,
        // Keep Waiting only closes the message.
        {"troubleshoot_mac/zeph-timeout",
         {{"domain", text("zeph")},
          {"code", {{"integer", -408}}},
          {"title", text("Still Connecting")},
          {"message", text("This is taking longer than usual.")},
          {"primary_cta", text("Troubleshoot")},
          {"secondary_cta", text("Keep Waiting")},
          {"action", text("troubleshoot")},
          {"url", text("https://www.velmora.com/applinks/error-support")}}},
        {"troubleshoot_mac/zeph-5043",
         {{"domain", text("zeph")},
          {"code", {{"integer", 5043}}},
          {"title", text("Connection in Progress")},
          {"message", text("A connection attempt is already under way. Wait a moment.")},
          {"primary_cta", text("OK")},
          {"secondary_cta", text("")},
          {"action", text("support")},
          {"url", text("https://www.velmora.com/applinks/error-support")}}},
        {"reasons_dislike/mac",
         {{"reasons",
           {{"array",
             {reason("Slow speed", "Pages and downloads were slow", false, "switch_server"),
              reason("Connection dropped", "The connection did not stay up", false,
                     "switch_server"),
              reason("Website or app blocked", "Something did not work while connected", true,
                     "default"),
              reason("Other", "Anything else", true, "default")}}}}}},
    };
}

} // namespace

bool CloudDocuments::isValidPath(const std::string& path) {
    if (path.empty())
        return false;
    // Empty segments would make two spellings of one path, and "." or ".." would give a segment a
    // file system meaning.
    for (const auto segment : platform::split(path, '/'))
        if (segment.empty() || segment == "." || segment == "..")
            return false;
    return true;
}

bool CloudDocuments::isDocumentPath(const std::string& path) {
    // Collections and documents alternate along a path, so an even count names a document:
    // "nc_mac/welcome" has two segments, while "nc_mac" has one and is a collection.
    return isValidPath(path) && platform::split(path, '/').size() % 2 == 0;
}

void CloudDocuments::changed(const std::string& path) {
    // Numbers rise by one with no gaps, which changesSince() relies on to tell whether the log
    // still reaches back far enough. Removals are logged the same way as writes.
    log_.emplace_back(++sequence_, path);
    if (log_.size() > maxLoggedChanges)
        log_.pop_front();
    changedCondition_.notify_all();
}

bool CloudDocuments::setDocument(const std::string& path, const Json& fields) {
    return setDocumentText(path, platform::json::dump(fields));
}

// The fields are pasted into the envelope as they are, without parsing, so they must already be
// valid JSON. Returns false, with the old document kept, when the new text would exceed the size
// limit.
bool CloudDocuments::setDocumentText(const std::string& path, const std::string& fields) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Dumping the path as a JSON string adds the quotes and any escapes; it is done before the
    // lock to keep the locked part short.
    const std::string name = platform::json::dump(Json(path));
    Text replaced; // freed after the lock
    std::lock_guard lock(mutex_);
    // Update times strictly increase even when the clock stands still or steps back: with a last
    // time of 500 and a clock at 480, this write gets 501.
    const std::int64_t time = std::max<std::int64_t>(now, lastUpdateNanos_ + 1);
    // The members in the order the JSON library prints them.
    const std::string head = R"({"fields":)";
    // The single nanosecond count is split in two: 1700000000000000005 becomes seconds 1700000000
    // and nanos 5.
    const std::string tail = R"(,"name":)" + name + R"(,"update_time":{"nanos":)" +
                             std::to_string(time % 1000000000) + R"(,"seconds":)" +
                             std::to_string(time / 1000000000) + "}}";
    std::string text;
    text.reserve(head.size() + fields.size() + tail.size());
    text.append(head).append(fields).append(tail);
    if (!store(path, std::move(text), replaced))
        return false;
    // Advanced after a successful store, so a refused write uses up no time value.
    lastUpdateNanos_ = time;
    return true;
}

// Stores the document without the name and update_time that setDocumentText() adds, so the caller
// supplies the whole envelope. The size limit and change log apply as usual.
bool CloudDocuments::setRawDocument(const std::string& path, const Json& document) {
    std::string text = platform::json::dump(document);
    Text replaced;
    std::lock_guard lock(mutex_);
    return store(path, std::move(text), replaced);
}

// Needs the mutex held. The old text is handed out through `replaced`, which callers declare
// before their lock so that a large string is freed after the mutex is released.
bool CloudDocuments::store(const std::string& path, std::string text, Text& replaced) {
    const auto it = documents_.find(path);
    const std::size_t before = it == documents_.end() ? 0 : it->second->size();
    // The old text's size is taken off first, so a replacement is charged for the difference: with
    // 100 bytes stored, replacing 30 by 50 gives 120. `before` is part of the total, so the
    // subtraction can't wrap. A refusal changes nothing and logs nothing.
    if (storedBytes_ - before + text.size() > maxStoredBytes)
        return false;
    storedBytes_ = storedBytes_ - before + text.size();
    auto held = std::make_shared<const std::string>(std::move(text));
    if (it == documents_.end())
        documents_.emplace(path, std::move(held));
    else
        replaced = std::exchange(it->second, std::move(held));
    changed(path);
    return true;
}

bool CloudDocuments::removeDocument(const std::string& path) {
    Text removed; // freed after the lock
    std::lock_guard lock(mutex_);
    auto it = documents_.find(path);
    if (it == documents_.end())
        return false;
    // Must come before the move below, which leaves the map's pointer null.
    storedBytes_ -= it->second->size();
    removed = std::move(it->second);
    documents_.erase(it);
    changed(path);
    return true;
}

CloudDocuments::Text CloudDocuments::find(const std::string& path) const {
    auto it = documents_.find(path);
    return it == documents_.end() ? nullptr : it->second;
}

std::vector<CloudDocuments::Text> CloudDocuments::findCollection(const std::string& path) const {
    std::vector<Text> list;
    // Matches direct children: for "a", the document "a/b" is listed but "a/b/c/d" is not, as its
    // parent is "a/b/c". This scans every stored document.
    for (const auto& [name, document] : documents_)
        if (parentOf(name) == path)
            list.push_back(document);
    return list;
}

CloudDocuments::Text CloudDocuments::documentText(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return find(path);
}

std::vector<CloudDocuments::Text> CloudDocuments::collectionText(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return findCollection(path);
}

std::optional<Json> CloudDocuments::document(const std::string& path) const {
    const auto text = documentText(path);
    if (!text)
        return std::nullopt;
    // Parsing runs without the lock; the shared pointer keeps this text alive and unchanged even
    // if the document is replaced meanwhile.
    return platform::json::parse(*text);
}

std::vector<Json> CloudDocuments::collection(const std::string& path) const {
    std::vector<Json> list;
    for (const auto& text : collectionText(path))
        list.push_back(platform::json::parse(*text));
    return list;
}

// Adds to what is already stored: documents with the same path are replaced, the others stay. A
// missing folder is no error, and a directory iteration error ends the walk.
void CloudDocuments::loadFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json")
            continue;
        // The path below the folder, less its extension, is the document path:
        // <folder>/nc_mac/welcome.json becomes "nc_mac/welcome".
        auto relative = it->path().lexically_relative(folder);
        relative.replace_extension();
        const std::string path = relative.generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const auto file = platform::json::tryParse(content.str());
        if (!isDocumentPath(path) || !file || !file->is_object() || !file->contains("fields")) {
            platform::printLine("devservice: " + it->path().string() +
                                " is not a cloud document; skipped");
            continue;
        }
        // Just the "fields" member is taken over; the name and update time are made anew, and the
        // load counts as a change for listeners.
        setDocument(path, (*file)["fields"]);
    }
}

void CloudDocuments::useFolder(const fs::path& folder) {
    std::error_code ec;
    // The demo files are written when the folder doesn't exist. An existing folder, even an empty
    // one, is left as it is.
    if (!fs::exists(folder, ec)) {
        for (const auto& [path, fields] : demoDocuments()) {
            const auto file = folder / (path + ".json");
            fs::create_directories(file.parent_path(), ec);
            std::ofstream(file, std::ios::binary)
                << platform::json::dump(Json{{"fields", fields}}, 2) << '\n';
        }
        platform::printLine("devservice: wrote the demo cloud documents to " + folder.string());
    }
    // Freshly written demo files are read back too, so both cases load documents the same way.
    loadFolder(folder);
}

std::string CloudDocuments::issueCustomToken(const std::string& uid) {
    std::string token = newToken("ct-");
    std::lock_guard lock(mutex_);
    customTokens_[token] = uid;
    return token;
}

void CloudDocuments::setCustomTokenCheck(
    std::function<std::optional<std::string>(const std::string&)> check) {
    std::lock_guard lock(mutex_);
    customTokenCheck_ = std::move(check);
}

// Tokens issued here are looked up first, and the installed check is asked about unknown ones.
// Nothing is returned if neither yields a uid; otherwise each call opens a new session.
std::optional<std::string> CloudDocuments::signIn(const std::string& customToken) {
    std::optional<std::string> uid;
    std::function<std::optional<std::string>(const std::string&)> check;
    {
        std::lock_guard lock(mutex_);
        if (auto it = customTokens_.find(customToken); it != customTokens_.end())
            uid = it->second;
        // Copied so that it can be called after the lock is released, even if
        // setCustomTokenCheck() replaces it meanwhile.
        check = customTokenCheck_;
    }
    if (!uid && check)
        uid = check(customToken); // outside the lock: it asks another part of the service
    if (!uid)
        return std::nullopt;
    std::string session = newToken("st-");
    std::lock_guard lock(mutex_);
    sessions_[session] = *uid;
    return session;
}

bool CloudDocuments::isValidSession(const std::string& session) const {
    std::lock_guard lock(mutex_);
    return sessions_.count(session) > 0;
}

void CloudDocuments::revokeSession(const std::string& session) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
}

void CloudDocuments::revokeAllSessions() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

// Without `after`, or when the log no longer reaches back to it, the result is the full state of
// the target; otherwise it holds what changed.
CloudDocuments::Delta CloudDocuments::changesSince(const std::string& target,
                                                   std::optional<std::uint64_t> after) const {
    const bool isDocument = isDocumentPath(target);
    Delta delta;
    std::lock_guard lock(mutex_);
    // Read under the same lock as the documents, so a listener passing it back as `after` neither
    // misses nor repeats a change.
    delta.sequence = sequence_;
    if (after && *after == sequence_)
        return delta;
    // The first change the listener lacks is *after + 1, so the log must start there or earlier.
    // After 10001 changes the log starts at 2: `after` 1 is covered, `after` 0 is not.
    const bool covered = after && !log_.empty() && log_.front().first <= *after + 1;
    // A set, so a path changed several times is reported once, in its current state.
    std::set<std::string> touched;
    if (covered) {
        for (const auto& [sequence, path] : log_)
            if (sequence > *after && (isDocument ? path == target : parentOf(path) == target))
                touched.insert(path);
        if (touched.empty())
            return delta;
    }
    // A single document is sent whole once it has changed; a full answer with no documents means
    // that it doesn't exist.
    delta.full = !covered || isDocument;
    if (delta.full) {
        if (!isDocument)
            delta.documents = findCollection(target);
        else if (auto found = find(target))
            delta.documents.push_back(std::move(found));
        return delta;
    }
    for (const auto& path : touched) {
        // The log doesn't say whether a change was a write or a removal; a path that no longer has
        // a document was removed.
        if (auto found = find(path))
            delta.documents.push_back(std::move(found));
        else
            delta.removed.push_back(path);
    }
    return delta;
}

void CloudDocuments::waitForChange(std::uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a change made between changesSince() and this
    // call isn't missed. A time-out returns in the same way, so the caller has to ask what
    // changed.
    changedCondition_.wait_for(lock, timeout, [&] { return sequence_ > after; });
}

void CloudDocuments::dropStreams() {
    std::lock_guard lock(mutex_);
    ++epoch_;
    changedCondition_.notify_all();
}

// A caller can compare this with a value it took earlier to see whether dropStreams() ran in
// between.
std::uint64_t CloudDocuments::streamEpoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
}

// Keeps a running total, which doesn't go down, beside the number open now. Each call needs one
// matching streamClosed(), or the open count drifts.
void CloudDocuments::streamOpened() {
    std::lock_guard lock(mutex_);
    ++streamsOpened_;
    ++openStreams_;
}

void CloudDocuments::streamClosed() {
    std::lock_guard lock(mutex_);
    --openStreams_;
}

std::size_t CloudDocuments::streamsOpened() const {
    std::lock_guard lock(mutex_);
    return streamsOpened_;
}

std::size_t CloudDocuments::openStreams() const {
    std::lock_guard lock(mutex_);
    return openStreams_;
}

} // namespace devservice
