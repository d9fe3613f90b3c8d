/*
 * Turns one AppNotification into a card and sends its clicks to the row's model. The constructor
 * reads the stored notification once, passing the icon, date and visibility choices through named
 * value transformers, and builds widgets that are not updated afterwards. That is why
 * takeUnchanged() accepts a new notification only if it would look and act the same; on false the
 * caller needs another row. The click handlers pass the stored notification on, so they work with
 * whatever takeUnchanged() last took in.
 */
#include "app/cloud/screens/NotificationRow.h"

#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

std::any transformed(const char* transformer, const std::any& value) {
    return ValueTransformerRegistry::shared().transformedValue(transformer, value);
}

// An empty result, or one that is not a bool, counts as false.
bool flag(const char* transformer, const std::any& value) {
    const auto result = transformed(transformer, value);
    const auto* on = std::any_cast<bool>(&result);
    return on && *on;
}

// A missing string becomes an empty std::any, so a transformer can tell it from a string that is
// present but empty.
std::any text(const std::optional<std::string>& value) {
    return value ? std::any(*value) : std::any();
}

QString qtext(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(""));
}

// What a row shows and acts on: all of a message but whether it was seen.
auto shown(const AppNotification& n) {
    // The tuple holds references, so it is good only while `n` lives. A field added to
    // AppNotification that the row shows or acts on belongs here too; without it takeUnchanged()
    // would keep a row with outdated content.
    return std::tie(n.appVersionFrom, n.appVersionTo, n.id, n.title, n.message, n.category, n.type,
                    n.createdAt, n.ctaPrimaryAction, n.ctaPrimaryTitle, n.ctaPrimaryValue,
                    n.ctaSecondaryTitle, n.ctaSecondaryAction, n.ctaSecondaryValue, n.icon,
                    n.closed, n.clicked, n.username);
}

} // namespace

// Both arguments are moved into members, so the body must read notification_ and not the
// parameter.
NotificationRow::NotificationRow(AppNotification notification,
                                 NotificationRowModel::ShowPreferences showPreferences,
                                 QWidget* parent)
    : CloudCard(parent), notification_(std::move(notification)),
      showPreferences_(std::move(showPreferences)) {
    using namespace CloudValueTransformers;
    setObjectName(QStringLiteral("notificationRow"));
    highlightsOnHover = true;

    auto* icon = new QLabel(this);
    icon->setPixmap(
        Images::transformedPixmap(transformed(notificationIconName, text(notification_.icon)),
                                  QSize(32, 32), devicePixelRatioF()));
    // The size is fixed whatever the pixmap, so the texts of different rows start at the same
    // distance from the left.
    icon->setFixedSize(32, 32);

    auto* title = CloudPageKit::body(qtext(notification_.title), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    CloudPageKit::emphasize(*title);
    auto* message = CloudPageKit::body(qtext(notification_.message), this);
    message->setObjectName(QStringLiteral("messageLabel"));
    const auto date =
        notification_.createdAt ? transformed(timeAgoName, *notification_.createdAt) : std::any();
    // The pointer form of any_cast gives null for an empty or differently typed value, so a
    // message without a date gets an empty label instead of an exception.
    const auto* dateText = std::any_cast<std::string>(&date);
    auto* when = CloudPageKit::body(QString::fromStdString(dateText ? *dateText : ""), this);
    when->setObjectName(QStringLiteral("dateLabel"));

    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setAutoRaise(true);
    closeButton->setAccessibleName(CloudPageKit::text("notifications.close"));
    closeButton->setCursor(Qt::PointingHandCursor);
    // True from this transformer hides the control; any other result leaves it showing.
    closeButton->setHidden(flag(notificationCloseableName, text(notification_.type)));
    connect(closeButton, &QToolButton::clicked, this, &NotificationRow::close);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Both buttons are always made, and one the transformer marks as hidden takes no room in the
    // layout. `action` is the member function its click runs.
    auto addButton = [&](const std::optional<std::string>& title, const QString& name, bool primary,
                         void (NotificationRow::*action)()) {
        // "&" in a button's title marks a shortcut key; the server's title shows as it stands.
        const QString shown = qtext(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* button = primary ? CloudPageKit::primaryButton(shown, name, this)
                               : CloudPageKit::secondaryButton(shown, name, this);
        // Takes the title before the "&" is doubled: "Q&A" is set as "Q&&A" to be drawn as "Q&A",
        // but assistive tools should read "Q&A".
        button->setAccessibleName(qtext(title));
        button->setMinimumSize(100, 30);
        button->setHidden(flag(notificationCtaHiddenName, text(title)));
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    };
    addButton(notification_.ctaPrimaryTitle, QStringLiteral("primaryButton"), true,
              &NotificationRow::primaryButtonClicked);
    addButton(notification_.ctaSecondaryTitle, QStringLiteral("secondaryButton"), false,
              &NotificationRow::secondaryButtonClicked);
    // Takes up the spare width, keeping the buttons at the left.
    buttons->addStretch(1);

    auto* header = new QHBoxLayout;
    // The title gets the spare width, which pushes the date and the close control to the right
    // edge.
    header->addWidget(title, 1);
    header->addWidget(when, 0, Qt::AlignTop);
    header->addWidget(closeButton, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addLayout(header);
    column->addWidget(message);
    column->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 10, 12);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(column, 1);
}

// The identity is compared as well as the content, because two stored messages can read alike and
// the model must act on the right one.
bool NotificationRow::takeUnchanged(const AppNotification& notification) {
    if (notification.objectID() != notification_.objectID() ||
        shown(notification) != shown(notification_))
        return false;
    // Still needed though the row looks the same: the seen state may differ, and later clicks hand
    // this copy to the model.
    notification_ = notification;
    return true;
}

void NotificationRow::primaryButtonClicked() {
    // The second argument picks the call to action: false for the primary, true for the secondary.
    model.handleCta(notification_, false, showPreferences_);
}

void NotificationRow::secondaryButtonClicked() {
    model.handleCta(notification_, true, showPreferences_);
}

void NotificationRow::close() {
    // The row does not hide or delete itself here; it only passes the message to the model.
    model.close(notification_);
}
