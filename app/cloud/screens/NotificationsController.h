#pragma once

#include "app/cloud/AppNotification.h"
#include "app/cloud/NotificationRowModel.h"
#include "app/cloud/NotificationsControllerModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <vector>

class NotificationColumn;
class NotificationRow;
class QScrollArea;

// The notifications page of the main window: the signed-in user's open messages, newest first,
// one row each; a row that comes into view for the first time marks its message seen. "Clear All"
// closes every temporary message. The list follows the message store's changes while the page
// lives; an empty list shows a note in its place. Each time the page is shown it opens at the top.
// Rows are made a slice at a time, the next once the list is scrolled to within a page of its
// end, so a long list costs only the rows seen (and only their messages are read); a change keeps
// the rows whose message shows the same, and marking the rows in view seen fetches nothing. While
// the service's messages are refused as too large (AppNotification::incomplete), a note above the
// list says that some could not be loaded, and an empty list does not say that all is read. A
// message's "settings" screen opens through `showPreferences`.
class NotificationsController : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsController(NotificationRowModel::ShowPreferences showPreferences,
                                     QWidget* parent = nullptr);
    ~NotificationsController() override;

    NotificationsControllerModel model;

    // The messages of the rows made (and of the slice read with them), newest first.
    const std::vector<AppNotification>& arrangedObjects() const { return arranged_; }
    // How many messages the page lists, rows made or not.
    std::size_t listedCount() const { return listed_; }
    std::vector<NotificationRow*> rows() const;

    void clearAllNotifications();
    // Fetches the list again and makes its rows: as many as before, keeping those whose message
    // is unchanged.
    void fetch();
    // The rows made at once, and with each scroll near the end of the list.
    static constexpr std::size_t rowsPerSlice = 25;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fetches the list and makes `rowsFrom` rows (at most, and at least a slice); `keep`: rows
    // whose message is unchanged are kept.
    void arrange(std::size_t rowsFrom, bool keep);
    // Makes the next slice of rows while the list is scrolled to within a page of its end.
    void moreRowsNearTheEnd();
    // Marks seen the messages whose rows are in view.
    void markShownRowsSeen();
    // Which of the list, its notes and the clear-all button show.
    void showState();

    NotificationRowModel::ShowPreferences showPreferences_;
    std::vector<AppNotification> arranged_;
    std::size_t listed_ = 0;
    QScrollArea* scroll_;
    NotificationColumn* column_;
    QWidget* empty_;
    QWidget* incomplete_;
    QWidget* clearAll_;
    // While the messages shown are marked seen: the list need not be fetched for that.
    bool markingSeen_ = false;
    platform::Observation changes_;
    platform::Observation incompleteChanges_;
};
