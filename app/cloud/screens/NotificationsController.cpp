#include "app/cloud/screens/NotificationsController.h"

#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/NotificationColumn.h"
#include "app/cloud/screens/NotificationRow.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PageScrollArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {

bool flag(const char* transformer, const std::vector<AppNotification>& list) {
    const auto result = ValueTransformerRegistry::shared().transformedValue(transformer, list);
    const auto* on = std::any_cast<bool>(&result);
    return on && *on;
}

} // namespace

NotificationsController::NotificationsController(
    NotificationRowModel::ShowPreferences showPreferences, QWidget* parent)
    : QWidget(parent), showPreferences_(std::move(showPreferences)),
      scroll_(new PageScrollArea(QStringLiteral("notificationList"), this)),
      column_(new NotificationColumn), empty_(new QWidget(this)), incomplete_(new QWidget(this)),
      clearAll_(CloudPageKit::secondaryButton(CloudPageKit::text("notifications.clear.all"),
                                              QStringLiteral("clearAllButton"), this)) {
    setObjectName(QStringLiteral("notificationsController"));
    CloudPageKit::paintBackground(*this);
    connect(static_cast<QPushButton*>(clearAll_), &QPushButton::clicked, this,
            &NotificationsController::clearAllNotifications);

    scroll_->setFocusPolicy(Qt::StrongFocus); // the keyboard scrolls the messages
    scroll_->setWidget(column_);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    // Centred text across the whole width: a wrapping label placed with an alignment gets its
    // one-line height and is cut.
    for (QLabel* label :
         {CloudPageKit::title(CloudPageKit::text("notifications.empty.title"), empty_),
          CloudPageKit::body(CloudPageKit::text("notifications.empty.message"), empty_)}) {
        label->setAlignment(Qt::AlignHCenter);
        emptyLayout->addWidget(label);
    }
    emptyLayout->addStretch(2);

    // Said instead of the empty list's note while the service's messages are refused as too large.
    incomplete_->setObjectName(QStringLiteral("incompleteNote"));
    auto* incompleteLayout = new QVBoxLayout(incomplete_);
    incompleteLayout->setContentsMargins(0, 0, 0, 0);
    incompleteLayout->setSpacing(4);
    auto* incompleteTitle =
        CloudPageKit::body(CloudPageKit::text("notifications.incomplete.title"), incomplete_);
    CloudPageKit::emphasize(*incompleteTitle);
    incompleteLayout->addWidget(incompleteTitle);
    incompleteLayout->addWidget(
        CloudPageKit::body(CloudPageKit::text("notifications.incomplete.message"), incomplete_));
    incompleteLayout->addStretch(1); // under the header, also when it is all the page shows

    auto* header = new QHBoxLayout;
    header->addWidget(CloudPageKit::title(CloudPageKit::text("notifications.title"), this), 1);
    header->addWidget(clearAll_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 26, 16);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addWidget(incomplete_);
    layout->addWidget(scroll_, 1);
    layout->addWidget(empty_, 1);

    // A message counts as seen when its row comes into view.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &NotificationsController::markShownRowsSeen);
    // More rows as the list is scrolled near its end, or laid out shorter than its page.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &NotificationsController::moreRowsNearTheEnd);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &NotificationsController::moreRowsNearTheEnd);
    column_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);

    changes_ = AppNotification::didChange().observe([this] {
        if (isVisible() && !markingSeen_)
            fetch();
    });
    incompleteChanges_ = AppNotification::incomplete().observe([this](bool) { showState(); });
    arrange(0, false);
}

NotificationsController::~NotificationsController() = default;

std::vector<NotificationRow*> NotificationsController::rows() const {
    std::vector<NotificationRow*> found;
    found.reserve(column_->rows().size());
    for (QWidget* row : column_->rows())
        found.push_back(static_cast<NotificationRow*>(row));
    return found;
}

void NotificationsController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // From the top, the rows' dates told afresh.
    arrange(0, false);
    scroll_->verticalScrollBar()->setValue(0);
}

void NotificationsController::fetch() {
    arrange(rows().size(), true);
}

void NotificationsController::arrange(std::size_t rowsFrom, bool keep) {
    // Only the rows to be made are read; how many there are in all is counted.
    listed_ = static_cast<std::size_t>(
        std::max<std::int64_t>(0, NotificationsControllerModel::listedCount()));
    arranged_ = NotificationsControllerModel::fetchList(std::max(rowsFrom, rowsPerSlice));
    const std::size_t count = arranged_.size();
    std::unordered_map<std::int64_t, NotificationRow*> old;
    for (auto* row : rows())
        old.emplace(row->notification().objectID(), row);
    std::vector<QWidget*> shown;
    shown.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const AppNotification& message = arranged_[index];
        if (auto it = old.find(message.objectID());
            keep && it != old.end() && it->second->takeUnchanged(message)) {
            shown.push_back(it->second);
            old.erase(it);
        } else {
            shown.push_back(new NotificationRow(message, showPreferences_, column_));
        }
    }
    // Shown now, not a turn of the event loop later: no frame shows the list empty.
    column_->setRows(std::move(shown));
    // The old rows go at once: until they are deleted they would still be drawn under the new.
    for (auto& [id, row] : old) {
        row->hide();
        row->deleteLater();
    }
    showState();
    // Once the new rows are laid out.
    QTimer::singleShot(0, this, &NotificationsController::markShownRowsSeen);
}

void NotificationsController::moreRowsNearTheEnd() {
    const auto* bar = scroll_->verticalScrollBar();
    if (!isVisible() || bar->maximum() - bar->value() > scroll_->viewport()->height())
        return;
    const std::size_t made = column_->rows().size();
    if (made >= listed_)
        return;
    auto fetched = NotificationsControllerModel::fetchList(made + rowsPerSlice);
    // The rows made still head the list: the next slice goes after them. Otherwise the list
    // changed meanwhile and is arranged again, keeping the rows that show the same.
    const bool headed = fetched.size() >= made &&
                        std::equal(arranged_.begin(), arranged_.begin() + made, fetched.begin(),
                                   [](const AppNotification& a, const AppNotification& b) {
                                       return a.objectID() == b.objectID();
                                   });
    if (!headed) {
        arrange(made + rowsPerSlice, true);
        return;
    }
    arranged_ = std::move(fetched);
    std::vector<QWidget*> more;
    for (std::size_t index = made; index < arranged_.size(); ++index)
        more.push_back(new NotificationRow(arranged_[index], showPreferences_, column_));
    if (!more.empty())
        column_->append(more);
}

void NotificationsController::showState() {
    const bool incomplete = AppNotification::incomplete();
    incomplete_->setVisible(incomplete);
    scroll_->setVisible(flag(CloudValueTransformers::notificationEmptyName, arranged_));
    empty_->setVisible(!incomplete &&
                       flag(CloudValueTransformers::notificationNonEmptyName, arranged_));
    clearAll_->setVisible(!arranged_.empty());
}

void NotificationsController::markShownRowsSeen() {
    if (!isVisible() || markingSeen_)
        return;
    // Changes of others are told first: the list is fetched again for them.
    AppNotification::didChange().flush();
    const int top = scroll_->verticalScrollBar()->value();
    const auto [first, last] = column_->rowsWithin(top, top + scroll_->viewport()->height());
    const auto& shown = column_->rows();
    bool marked = false;
    for (std::size_t index = first; index < last && index < arranged_.size(); ++index) {
        marked = marked || !arranged_[index].seen;
        // Seen the first time a row shows it.
        static_cast<NotificationRow*>(shown[index])->model.rowShown(arranged_[index]);
    }
    if (!marked)
        return;
    // Ours are told at once, and need no fetch: the rows show the same.
    markingSeen_ = true;
    AppNotification::didChange().flush();
    markingSeen_ = false;
}

bool NotificationsController::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == column_ || watched == scroll_->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &NotificationsController::markShownRowsSeen);
    return QWidget::eventFilter(watched, event);
}

void NotificationsController::clearAllNotifications() {
    model.clearAll(static_cast<std::int64_t>(listed_));
    fetch();
}
