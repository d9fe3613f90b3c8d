/*
 * Reads and writes the list of dislike reasons as a JSON file in the support folder. loadReasons
 * decodes that file if it exists; otherwise it copies the bundled seed there and decodes the seed.
 * saveReasons replaces the file through the same atomic write. Failures are sent to the error
 * reporter and come back as no value, so callers need no exception handling for a bad file.
 */
#include "app/cloud/DislikeReasoner.h"

#include "app/core/ErrorSender.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Reason = DislikeReasoner::Reason;

namespace {

// The codes reported under this domain tell the failing step: 1 for reading the file or seed, 2
// for decoding, 3 for copying the seed, 4 for saving.
constexpr const char* domain = "DislikeReasoner";

void report(const platform::Error& error) {
    ErrorSender().capture(error);
}

// An empty file gives an empty string, not a missing value; it is then up to the decoding to
// reject it.
std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

// The list in `file`; a read or decoding failure is reported.
std::optional<std::vector<Reason>> decodeFile(const fs::path& file) {
    const auto text = readFile(file);
    if (!text) {
        report(platform::Error(domain, 1, "Cannot read " + file.string()));
        return std::nullopt;
    }
    try {
        const auto json = platform::json::parse(*text);
        if (!json.is_array())
            throw platform::json::DecodeError("", "expected a list of reasons");
        // One reason that does not decode throws out of the whole conversion, so the result is the
        // full list or nothing, never a part of it.
        return json.get<std::vector<Reason>>();
    } catch (const std::exception& e) {
        report(platform::Error(domain, 2, file.filename().string() + ": " + e.what()));
        return std::nullopt;
    }
}

// Writes the bytes in one step, creating the folder first; why not, on failure.
std::optional<std::string> writeFile(const fs::path& file, const std::string& bytes) {
    if (!platform::Paths::ensurePrivateDirectory(file.parent_path()))
        return "cannot create " + file.parent_path().string();
    // Like the early return above, this gives the reason for a failure; an empty optional means
    // success.
    return platform::replaceFileAtomically(file, bytes, 0644);
}

} // namespace

std::string rawValue(Reason::Action action) {
    switch (action) {
    case Reason::Action::Default:
        return "default";
    case Reason::Action::SwitchServer:
        return "switch_server";
    case Reason::Action::Skip:
        return "skip";
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so
    // compilers can warn when a new action is not handled.
    return "default";
}

void from_json(const platform::json::Json& json, Reason& reason) {
    namespace pj = platform::json;
    reason.title = pj::getString(json, "title");
    reason.subtitle = pj::getString(json, "subtitle");
    reason.placeholder = pj::getString(json, "placeholder");
    reason.isReasonRequired = pj::getBool(json, "isReasonRequired");
    const auto action = pj::getString(json, "action");
    // Matching through rawValue keeps reading and writing on the same spellings. A new action must
    // be added to this list as well as to the switch in rawValue, or it would be written but
    // refused on reading.
    for (auto candidate : {Reason::Action::Default, Reason::Action::SwitchServer,
                           Reason::Action::Skip}) {
        if (rawValue(candidate) == action) {
            reason.action = candidate;
            return;
        }
    }
    throw pj::DecodeError("action", "unknown action \"" + platform::excerpt(action) + "\"");
}

void to_json(platform::json::Json& json, const Reason& reason) {
    json = {{"title", reason.title},
            {"subtitle", reason.subtitle},
            {"placeholder", reason.placeholder},
            {"isReasonRequired", reason.isReasonRequired},
            {"action", rawValue(reason.action)}};
}

fs::path DislikeReasoner::fileURL() {
    return platform::Bundle::main()->applicationSupportURL() / "DislikeReasons.json";
}

std::optional<std::vector<Reason>> DislikeReasoner::loadReasons() {
    const auto file = fileURL();
    std::error_code ec;
    // The error_code overload answers false when the check itself fails, so such a failure leads
    // to the seed and does not throw.
    if (fs::exists(file, ec))
        return decodeFile(file);
    const auto seed = platform::Bundle::main()->pathForResource("DislikeReasons", "json");
    if (!seed)
        return std::nullopt;
    const auto bytes = readFile(*seed);
    if (!bytes) {
        report(platform::Error(domain, 1, "Cannot read " + seed->string()));
        return std::nullopt;
    }
    // The copy has to succeed before the seed is used: if it fails, the caller gets nothing
    // although the seed could be read.
    if (auto failure = writeFile(file, *bytes)) {
        report(platform::Error(domain, 3, "Cannot copy the seed: " + *failure));
        return std::nullopt;
    }
    // The seed holds the same bytes as the new file, so decoding it gives the list that was just
    // copied.
    return decodeFile(*seed);
}

void DislikeReasoner::saveReasons(const std::vector<Reason>& reasons) {
    const auto bytes = platform::json::dump(platform::json::Json(reasons));
    if (auto failure = writeFile(fileURL(), bytes)) {
        const platform::Error error(domain, 4, "Cannot write the reasons: " + *failure);
        report(error);
        platform::printLine("DislikeReasoner: " + error.message);
    }
}
