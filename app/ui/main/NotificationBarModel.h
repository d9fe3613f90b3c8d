#pragma once

#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <any>
#include <functional>
#include <optional>
#include <string>

// The dashboard's message bar: one message at a time, shown by posting "ShowNotification" with a
// NotificationBarModel::Notification as object and taken down by "HideNotification". The newest
// message always wins. A button press hands the choice and the message to the message's
// delegate, then hides the bar. Main thread only (notices posted elsewhere are moved there).
class NotificationBarModel {
public:
    static constexpr const char* showNotificationName = "ShowNotification";
    static constexpr const char* hideNotificationName = "HideNotification";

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
    void hide();
    void buttonClicked(Action action);

    // The theme colour of the fill: "NotificationBarRed", "NotificationBarYellow",
    // "NotificationBarGreen".
    static const char* colorName(Color color);
    // The colour of the title: "OnNotification".
    static constexpr const char* titleColorName = "OnNotification";

private:
    void collapse();

    MainQueueObservers observers_;
};
