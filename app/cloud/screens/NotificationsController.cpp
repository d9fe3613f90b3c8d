#include "app/cloud/screens/NotificationsController.h"

#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/screens/CloudPageKit.h"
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
      scroll_(new PageScrollArea(QStringLiteral("notificationList"), this)), list_(new QWidget),
      rows_(new QVBoxLayout(list_)), empty_(new QWidget(this)), incomplete_(new QWidget(this)),
      clearAll_(CloudPageKit::secondaryButton(CloudPageKit::text("notifications.clear.all"),
                                              QStringLiteral("clearAllButton"), this)) {
    setObjectName(QStringLiteral("notificationsController"));
    CloudPageKit::paintBackground(*this);
    connect(static_cast<QPushButton*>(clearAll_), &QPushButton::clicked, this,
            &NotificationsController::clearAllNotifications);

    rows_->setContentsMargins(0, 0, 6, 0);
    rows_->setSpacing(8);
    rows_->addStretch(1);
    list_->setAutoFillBackground(false);
    scroll_->setFocusPolicy(Qt::StrongFocus); // the keyboard scrolls the messages
    scroll_->setWidget(list_);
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
    list_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);

    changes_ = AppNotification::didChange().observe([this] {
        if (isVisible())
            fetch();
    });
    incompleteChanges_ = AppNotification::incomplete().observe([this](bool) { showState(); });
    arrange(0, false);
}

NotificationsController::~NotificationsController() = default;

std::vector<NotificationRow*> NotificationsController::rows() const {
    std::vector<NotificationRow*> found;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* row = qobject_cast<NotificationRow*>(rows_->itemAt(i)->widget()))
            found.push_back(row);
    return found;
}

void NotificationsController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        arrange(0, false); // from the top, the rows' dates told afresh
}

void NotificationsController::fetch() {
    arrange(rows().size(), true);
}

void NotificationsController::arrange(std::size_t rowsFrom, bool keep) {
    arranged_ = NotificationsControllerModel::fetchList();
    const std::size_t count = std::min(arranged_.size(), std::max(rowsFrom, rowsPerSlice));
    std::unordered_map<std::int64_t, NotificationRow*> old;
    for (auto* row : rows()) {
        rows_->removeWidget(row);
        old.emplace(row->notification().objectID(), row);
    }
    for (std::size_t index = 0; index < count; ++index) {
        const AppNotification& message = arranged_[index];
        NotificationRow* row = nullptr;
        if (auto it = old.find(message.objectID());
            keep && it != old.end() && it->second->takeUnchanged(message)) {
            row = it->second;
            old.erase(it);
        } else {
            row = new NotificationRow(message, showPreferences_, list_);
        }
        rows_->insertWidget(static_cast<int>(index), row);
        row->show(); // now, not a turn of the event loop later: no frame shows the list empty
    }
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
    const auto made = static_cast<std::size_t>(rows().size());
    const std::size_t count = std::min(arranged_.size(), made + rowsPerSlice);
    for (std::size_t index = made; index < count; ++index) {
        auto* row = new NotificationRow(arranged_[index], showPreferences_, list_);
        rows_->insertWidget(static_cast<int>(index), row);
        row->show();
    }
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
    if (!isVisible())
        return;
    // Where each row sits follows from the heights of the rows above it, whether or not the
    // list has been laid out since it was rebuilt.
    QWidget* viewport = scroll_->viewport();
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + viewport->height();
    int y = rows_->contentsMargins().top();
    const auto shown = rows();
    for (std::size_t index = 0; index < shown.size() && index < arranged_.size(); ++index) {
        NotificationRow* row = shown[index];
        const int width =
            viewport->width() - rows_->contentsMargins().left() - rows_->contentsMargins().right();
        const int height =
            row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        if (y < bottom && y + height > top)
            row->model.rowShown(arranged_[index]); // seen the first time a row shows it
        y += height + rows_->spacing();
    }
}

bool NotificationsController::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == list_ || watched == scroll_->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &NotificationsController::markShownRowsSeen);
    return QWidget::eventFilter(watched, event);
}

void NotificationsController::clearAllNotifications() {
    model.clearAll(static_cast<std::int64_t>(arranged_.size()));
    fetch();
}
