/*
 * Serves the cloud document database over HTTP: sign-in and sign-out, reading, storing and
 * removing documents, and event streams that follow a document or a collection. The registration
 * at the end binds the handlers to one shared CloudDocuments, which holds the documents and
 * sessions. A handler decodes the path first, and the number of its segments decides between
 * document and collection. A listen request outlives its handler: the response carries a cursor
 * that is called again and again and asks the database what changed since the sequence it sent
 * last.
 */
#include "devservice/CompactJson.h"
#include "devservice/DevService.h"
#include "devservice/routes/AccountGateway.h"
#include "devservice/routes/AccountServer.h"
#include "devservice/routes/CloudDocuments.h"
#include "devservice/routes/RouteModules.h"
#include "platform/http/HttpBody.h"
#include "platform/text/Split.h"

namespace devservice {

namespace {

using platform::json::Json;

// The longest one call of StreamCursor::next waits for a change. The epoch and the heartbeat are
// looked at between waits, so this bounds how late they are noticed.
constexpr auto streamWait = std::chrono::milliseconds(25);
// A comment line on an idle stream, well inside the clients' 30-second idle time-out and rare
// enough that a listening client sleeps; a closed stream is noticed at the next one.
constexpr auto heartbeatInterval = std::chrono::seconds(3);

Response failure(int status, const std::string& message) {
    return Response::json({{"error", {{"code", status}, {"message", message}}}}, status);
}

// The document or collection path of the request's "*" capture, each segment percent-decoded;
// nothing when a segment does not decode, or decodes to a "/".
std::optional<std::string> targetPath(const Request& request) {
    std::string path;
    // Splitting comes before decoding, so an encoded slash cannot add a level: "a%2Fb" is one
    // segment that decodes to "a/b" and is refused, where the other order would turn a collection
    // path into a document path.
    for (const auto raw : platform::split(request.pathParams.at("*"), '/')) {
        auto segment = platform::percentDecode(raw);
        if (!segment || segment->empty() || segment->find('/') != std::string::npos)
            return std::nullopt;
        path += (path.empty() ? "" : "/") + *segment;
    }
    // Checked on the decoded text, so that "%2E%2E" is refused just as ".." is.
    if (!CloudDocuments::isValidPath(path))
        return std::nullopt;
    return path;
}

bool isAuthorised(const CloudDocuments& cloud, const Request& request) {
    const std::string field = request.header("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    // The scheme is compared exactly, capital and single space included; without it no session is
    // looked up.
    return field.starts_with(bearer) && cloud.isValidSession(field.substr(bearer.size()));
}

// `{"documents":[...]}` of these documents, with `more` before the closing brace.
std::string documentList(const std::vector<CloudDocuments::Text>& documents,
                         const std::string& more = {}) {
    // 16 is the 14 characters of the opening text plus the closing "]}". Each document adds one
    // for its comma, so two documents of 10 bytes reserve 38 and use 37, and the text is not
    // reallocated as it grows.
    std::size_t size = 16 + more.size();
    for (const auto& document : documents)
        size += document->size() + 1;
    std::string text;
    text.reserve(size);
    text += R"({"documents":[)";
    for (const auto& document : documents) {
        // Comparing addresses finds the first element, which works because the loop variable is a
        // reference into the vector.
        if (&document != &documents.front())
            text += ',';
        text += *document;
    }
    text += ']';
    return text + more + '}';
}

std::string eventText(const std::string& type, std::uint64_t id, const std::string& data) {
    // The empty line ends the event. The data has to be a single line, which compact JSON is,
    // since a line break would end the field.
    return "id: " + std::to_string(id) + "\nevent: " + type + "\ndata: " + data + "\n\n";
}

// One open event stream: the first call sends the whole target, later calls what changed.
struct StreamCursor {
    CloudDocuments* cloud;
    std::string target;
    bool isDocument;
    // The database's stream epoch when this stream opened; a different value later means the
    // stream is to end.
    std::uint64_t epoch;
    // The change sequence sent up to, empty until the first call; that emptiness is what asks
    // changesSince for the whole target.
    std::optional<std::uint64_t> sent;
    std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();

    // The parameter has been moved from by the time isDocument is set, so that reads the member
    // through this->target. It relies on target being declared before isDocument.
    StreamCursor(CloudDocuments& cloud, std::string target)
        : cloud(&cloud), target(std::move(target)),
          isDocument(CloudDocuments::isDocumentPath(this->target)), epoch(cloud.streamEpoch()) {
        cloud.streamOpened();
    }
    ~StreamCursor() { cloud->streamClosed(); }
    // Not copyable, because each destructor counts one stream as closed and a copy was never
    // counted as opened.
    StreamCursor(const StreamCursor&) = delete;
    StreamCursor& operator=(const StreamCursor&) = delete;

    bool next(const StreamWriter& write) {
        if (cloud->streamEpoch() != epoch)
            return false;
        // The first call skips the wait, so a new listener gets the present state at once.
        if (sent)
            cloud->waitForChange(*sent, streamWait);
        auto delta = cloud->changesSince(target, sent);
        const bool first = !sent;
        // Moved on even when the delta is empty: otherwise a change to some other path would end
        // every later wait at once.
        sent = delta.sequence;
        const auto now = std::chrono::steady_clock::now();
        if (delta.empty()) {
            if (now - lastWrite < heartbeatInterval)
                return true;
            lastWrite = now;
            return write(": keep-alive\n\n");
        }
        lastWrite = now;
        // Tells the client to wait 1000 milliseconds before it reconnects; sent once, ahead of the
        // first event.
        std::string text = first ? "retry: 1000\n" : "";
        // A full delta can also come later, when the change log has moved past what was sent, so
        // "state" is not only the first event. A document that does not exist is sent as null.
        if (delta.full && isDocument)
            text +=
                eventText("state", delta.sequence,
                          R"({"document":)" +
                              (delta.documents.empty() ? "null" : *delta.documents.front()) + "}");
        else if (delta.full)
            text += eventText("state", delta.sequence, documentList(delta.documents));
        else
            text += eventText(
                "changes", delta.sequence,
                documentList(delta.documents,
                             R"(,"removed":)" + platform::json::dump(Json(delta.removed))));
        return write(text);
    }
};

Response listen(CloudDocuments& cloud, const Request& request) {
    if (!isAuthorised(cloud, request))
        return failure(401, "sign in first");
    const auto path = targetPath(request);
    if (!path)
        return failure(400, "invalid path");
    Response response;
    response.contentType = "text/event-stream";
    response.headers = {{"Cache-Control", "no-cache"}};
    // Shared, so that copies of the stream function use one cursor; its destructor counts the
    // stream as closed when the last copy goes.
    auto cursor = std::make_shared<StreamCursor>(cloud, *path);
    response.stream = [cursor](const StreamWriter& write) { return cursor->next(write); };
    return response;
}

Response read(CloudDocuments& cloud, const Request& request) {
    if (!isAuthorised(cloud, request))
        return failure(401, "sign in first");
    const auto path = targetPath(request);
    if (!path)
        return failure(400, "invalid path");
    // A collection is answered with 200 even when the list is empty; only a document can be
    // missing.
    if (!CloudDocuments::isDocumentPath(*path))
        return Response{.body = documentList(cloud.collectionText(*path))};
    if (auto document = cloud.documentText(*path))
        return Response{.body = *document};
    return failure(404, "no document at " + *path);
}

// The body is read without building a document: what is kept is the fields' text.
Response write(CloudDocuments& cloud, const Request& request) {
    const auto path = targetPath(request);
    if (!path || !CloudDocuments::isDocumentPath(*path))
        return failure(400, "invalid document path");
    const auto fields = devservice::compactMember(request.body, "fields");
    if (!fields)
        return failure(400, "expected {\"fields\": {...}}");
    // The shift turns bytes into MiB for the message: 33554432 >> 20 is 32.
    if (!cloud.setDocumentText(*path, *fields))
        return failure(507, "the documents would come to more than " +
                                std::to_string(CloudDocuments::maxStoredBytes >> 20) + " MiB");
    // Read back because the reply is the stored wire form with its name and update time, not the
    // fields sent. Another thread may remove the document in between, and then the reply is an
    // empty object.
    const auto document = cloud.documentText(*path);
    return Response{.body = document ? *document : "{}"};
}

Response remove(CloudDocuments& cloud, const Request& request) {
    const auto path = targetPath(request);
    if (!path || !CloudDocuments::isDocumentPath(*path))
        return failure(400, "invalid document path");
    if (!cloud.removeDocument(*path))
        return failure(404, "no document at " + *path);
    return Response::json(Json::object());
}

Response signIn(CloudDocuments& cloud, const Request& request) {
    const auto body = platform::json::tryParse(request.body);
    const auto token = body && body->is_object() && (*body)["custom_token"].is_string()
                           ? cloud.signIn((*body)["custom_token"].get<std::string>())
                           : std::nullopt;
    if (!token)
        return failure(401, "invalid custom token");
    return Response::json({{"session_token", *token}});
}

Response signOut(CloudDocuments& cloud, const Request& request) {
    const std::string field = request.header("Authorization");
    // Without a bearer token nothing is revoked, and the answer is the same empty object.
    if (field.starts_with("Bearer "))
        cloud.revokeSession(field.substr(7));
    return Response::json(Json::object());
}

} // namespace

void registerCloudRoutes(DevService& service) {
    auto& cloud = service.state<CloudDocuments>();
    if (!service.options().dataDir.empty())
        cloud.loadFolder(service.options().dataDir / "cloud");
    // The logins' cloud tokens are accepted, and the account gateway's cloud-token endpoint
    // hands out a token this database issued.
    cloud.setCustomTokenCheck([&service](const std::string& token) {
        return service.state<AccountServer>().uuidForCloudToken(token);
    });
    service.state<AccountGateway>().setBody("/user/firestoretoken",
                                            {{"token", cloud.issueCustomToken("demo-user")}});

    const std::string base = std::string("/cloud/v1/projects/") + CloudDocuments::projectId;
    const auto route = [&](const char* method, const std::string& path,
                           Response (*handler)(CloudDocuments&, const Request&)) {
        // The handler pointer is captured by value because it is a parameter of this lambda, while
        // cloud is the service's own state and is captured by reference.
        service.addRoute({.method = method,
                          .path = base + path,
                          .handler = [&cloud, handler](const Request& request) {
                              return handler(cloud, request);
                          }});
    };
    route("POST", "/auth/signin", &signIn);
    route("POST", "/auth/signout", &signOut);
    route("GET", "/documents/*", &read);
    route("PUT", "/documents/*", &write);
    route("DELETE", "/documents/*", &remove);
    route("GET", "/listen/*", &listen);
}

} // namespace devservice
