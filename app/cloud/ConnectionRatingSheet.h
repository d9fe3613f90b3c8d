#pragma once

#include <functional>
#include <memory>

// The connection-rating form as a sheet on the first window (the cloud screens build it). The
// dashboard's thumbs-down and the desired-outcome prompt's bad answer open it.
class ConnectionRatingSheet {
public:
    virtual ~ConnectionRatingSheet() = default;

    // Begins the non-resizable sheet; `ended` (may be empty) runs once when it ends, however it
    // ends. False, without calling `ended`, when there is no window to attach it to.
    virtual bool show(std::function<void()> ended) = 0;

    // The installed form; nothing until the cloud screens install theirs.
    static std::shared_ptr<ConnectionRatingSheet> installed();
    // nullptr removes it.
    static void install(std::shared_ptr<ConnectionRatingSheet> sheet);
};
