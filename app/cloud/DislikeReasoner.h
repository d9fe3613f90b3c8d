#pragma once

#include "platform/json/Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The reasons the rating form offers for a bad connection, kept in "DislikeReasons.json" in the
// application's support folder: a JSON array of reason objects. The cloud listener writes each
// server copy; before the first one arrives, the first load seeds the file from the bundle's
// resource "DislikeReasons.json". Used on the main thread.
struct DislikeReasoner {
    struct Reason {
        enum class Action { Default, SwitchServer, Skip };

        std::string title;
        std::string subtitle;
        std::string placeholder;
        bool isReasonRequired = false;
        Action action = Action::Default;

        friend bool operator==(const Reason&, const Reason&) = default;
    };

    // The stored list; when there is no file, the seed copied into place (its folder created
    // first) and read. Nothing when the file or seed does not read and decode as a list (reported
    // at level error), or when there is neither file nor seed (not reported).
    static std::optional<std::vector<Reason>> loadReasons();
    // Replaces the file in one step (its folder created first); a failure is reported and
    // printed, and leaves the old file.
    static void saveReasons(const std::vector<Reason>& reasons);

    // Application Support + "DislikeReasons.json".
    static std::filesystem::path fileURL();
};

// "default", "switch_server", "skip".
std::string rawValue(DislikeReasoner::Reason::Action action);

// Strict: all five keys present with their types; "action" one of the three raw values exactly.
void from_json(const platform::json::Json& json, DislikeReasoner::Reason& reason);
void to_json(platform::json::Json& json, const DislikeReasoner::Reason& reason);
