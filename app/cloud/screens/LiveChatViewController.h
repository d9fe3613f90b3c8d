#pragma once

#include <QWidget>

// The live-chat page of the main window: its button opens the product's live-chat page in the
// browser.
class LiveChatViewController : public QWidget {
    Q_OBJECT
public:
    explicit LiveChatViewController(QWidget* parent = nullptr);

    void liveChatClicked();
};
