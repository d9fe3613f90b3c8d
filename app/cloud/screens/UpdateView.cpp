/*
 * Pairs an endless progress bar with a wrapping message and can hand the pair out as an alert
 * accessory.
 */
#include "app/cloud/screens/UpdateView.h"
#include "app/core/screens/PlainText.h"

#include "app/core/screens/WidgetAccessory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

UpdateView::UpdateView(QWidget* parent) : QWidget(parent), label_(PlainText::label(this)) {
    setObjectName(QStringLiteral("updateView"));
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // no end: busy
    busy->setTextVisible(false);
    busy->setFixedWidth(64);
    busy->setAccessibleName(QStringLiteral("Checking"));
    label_->setObjectName(QStringLiteral("messageLabel"));
    label_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(busy);
    layout->addWidget(label_, 1);
}

// No message and an empty one look the same in the label; only message_ keeps the difference for
// message().
void UpdateView::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    label_->setText(message_.value_or(QString()));
}

// The view is made without a parent, so no Qt parent deletes it unless it is later placed under
// one.
std::shared_ptr<AlertAccessory> UpdateView::load(const std::string& message) {
    auto* view = new UpdateView;
    view->setMessage(QString::fromStdString(message));
    return std::make_shared<WidgetAccessory>(view);
}
