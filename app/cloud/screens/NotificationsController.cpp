#include "app/cloud/screens/NotificationsController.h"

#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/NotificationRow.h"
#include "app/ui/main/ValueTransformerRegistry.h"
#include "app/ui/main/screens/MoButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

bool flag(const char* transformer, const std::vector<AppNotification>& list) {
    const auto result = ValueTransformerRegistry::shared().transformedValue(transformer, list);
    const auto* on = std::any_cast<bool>(&result);
    return on && *on;
}

} // namespace

NotificationsController::NotificationsController(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), list_(new QWidget),
      rows_(new QVBoxLayout(list_)), empty_(new QWidget(this)),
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
    scroll_->setObjectName(QStringLiteral("notificationList"));
    scroll_->setWidget(list_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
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

    auto* header = new QHBoxLayout;
    header->addWidget(CloudPageKit::title(CloudPageKit::text("notifications.title"), this), 1);
    header->addWidget(clearAll_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 26, 16);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addWidget(scroll_, 1);
    layout->addWidget(empty_, 1);

    changes_ = AppNotification::didChange().observe([this] {
        if (isVisible())
            fetch();
    });
    fetch();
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
        fetch();
}

void NotificationsController::fetch() {
    arranged_ = NotificationsControllerModel::fetchList();
    for (auto* row : rows()) {
        rows_->removeWidget(row);
        row->deleteLater();
    }
    int index = 0;
    for (auto& message : arranged_) {
        auto* row = new NotificationRow(message, list_);
        rows_->insertWidget(index++, row);
        if (isVisible())
            row->model.rowShown(message); // seen the first time a row shows it
    }
    scroll_->setVisible(flag(CloudValueTransformers::notificationEmptyName, arranged_));
    empty_->setVisible(flag(CloudValueTransformers::notificationNonEmptyName, arranged_));
    clearAll_->setVisible(!arranged_.empty());
}

void NotificationsController::clearAllNotifications() {
    model.clearAll(static_cast<std::int64_t>(arranged_.size()));
    fetch();
}
