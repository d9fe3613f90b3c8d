#pragma once

#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The dashboard's message bar: one message at a time, shown by posting "ShowNotification" with a
// NotificationBarModel::Notification as object and taken down by "HideNotification". The newest
// message always wins; a message it covers waits under it (a later one of the same id takes its
// place) and shows again when the newer one goes. "HideNotification" with a MessageIds object
// takes down the messages of those ids, whether showing or waiting; without one, every message.
// A button press hands the choice and the message to the message's delegate, then takes the
// message down. Main thread only (notices posted elsewhere are moved there).
class NotificationBarModel {
public:
    static constexpr const char* showNotificationName = "ShowNotification";
    static constexpr const char* hideNotificationName = "HideNotification";

    // The object of a "HideNotification" that takes down only some messages: their ids.
    using MessageIds = std::vector<std::string>;

    enum class Color { Red, Yellow, Green };
    enum class Action { primary = 0, secondary = 1, close = 2 };

    struct Notification;
    // Receives the user's choice with a copy of the message that was showing.
    using Delegate = std::function<void(Action action, const Notification& notification)>;

    struct Notification {
        std::string id; // the poster's kind of message; the bar never reads it
        std::string title;
        std::string message;
        std::optional<std::string> primaryButtonTitle;   // absent or empty: no button
        std::optional<std::string> secondaryButtonTitle; // absent or empty: no button
        bool closeable = false;
        Color color = Color::Red;
        Delegate delegate;
        std::any info;
    };

    // The bar's text: the bold title, one space, then the message (an empty title leaves the
    // leading space).
    struct Text {
        std::string title;
        std::string message;
        std::string plain() const { return title + " " + message; }
        friend bool operator==(const Text&, const Text&) = default;
    };

    explicit NotificationBarModel(
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());

    platform::Observable<bool> hidden{true};
    platform::Observable<std::optional<Text>> message;
    platform::Observable<std::optional<std::string>> primaryButtonTitle;
    platform::Observable<std::optional<std::string>> secondaryButtonTitle;
    platform::Observable<bool> closeable{true};
    // The fill of the bar; kept while hidden.
    platform::Observable<Color> color{Color::Red};
    // The message last shown; kept after a button press until the next show or hide.
    std::optional<Notification> notificationShowing;

    void show(const Notification& notification);
    // Takes every message down.
    void hide();
    // Takes down the messages of these ids; the newest of the others, if any, shows.
    void hide(const MessageIds& ids);
    void buttonClicked(Action action);

    // The theme colour of the fill: "NotificationBarRed", "NotificationBarYellow",
    // "NotificationBarGreen".
    static const char* colorName(Color color);
    // The colour of the title: "OnNotification".
    static constexpr const char* titleColorName = "OnNotification";

private:
    void apply(const Notification& notification);
    // Shows the newest message left, or collapses when none is.
    void showNewest();
    void collapse();

    // The messages on the bar, oldest first; the last one shows.
    std::vector<Notification> messages_;
    MainQueueObservers observers_;
};
