/*
 * Lays out a title, a message and one button in a column, and hands the button's click to
 * SupportPages.
 */
#include "app/cloud/screens/LiveChatViewController.h"

#include "app/cloud/SupportPages.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/core/screens/MoButton.h"

#include <QLabel>
#include <QVBoxLayout>

LiveChatViewController::LiveChatViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("liveChatViewController"));
    CloudPageKit::paintBackground(*this);
    // Made before the labels because the loop below creates them in place, yet it is added to the
    // layout after them.
    auto* button = CloudPageKit::primaryButton(CloudPageKit::text("live.chat.button"),
                                               QStringLiteral("liveChatButton"), this);
    connect(button, &QPushButton::clicked, this, &LiveChatViewController::liveChatClicked);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    // The stretches of 1 here and 2 at the end split the spare height: of 300 spare pixels, 100 go
    // above the content and 200 below, so it sits a little above the middle.
    layout->addStretch(1);
    // Wrapping labels take the whole width (placed with an alignment they get one line's
    // height and are cut); their text is centred.
    for (QLabel* label : {CloudPageKit::title(CloudPageKit::text("live.chat.title"), this),
                          CloudPageKit::body(CloudPageKit::text("live.chat.message"), this)}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(12);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(2);
}

void LiveChatViewController::liveChatClicked() {
    SupportPages::openLiveChat();
}
