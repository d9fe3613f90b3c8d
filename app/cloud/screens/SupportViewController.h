#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QTabBar;

// The Support page of the main window: the ticket form, the FAQ page and the live-chat page
// under a row of three tabs. The FAQ page (and with it the web engine, which holds the window
// for a few seconds) is made when its tab is first chosen: the tab shows a loading line at once,
// and the page is made on the event loop's next turn once that line has been drawn; the page
// shows the same line until its web page has loaded.
class SupportViewController : public QWidget {
    Q_OBJECT
public:
    enum Page { Ticket = 0, Faq = 1, LiveChat = 2 };

    // Makes the FAQ page; the default makes FAQViewController.
    using FaqFactory = std::function<QWidget*(QWidget* parent)>;

    explicit SupportViewController(QWidget* ticketForm, FaqFactory makeFaq = {},
                                   QWidget* parent = nullptr);

    void selectPage(Page page);
    Page currentPage() const;
    QTabBar* tabBar() const { return tabs_; }
    // The page's widget; nullptr for the FAQ page until it is made.
    QWidget* page(Page page) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeFaq();

    FaqFactory makeFaq_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QWidget* faqSlot_; // the loading line, in the FAQ page's place until it is made
    QLabel* faqLoading_;
    QWidget* faq_ = nullptr;
    bool faqPending_ = false; // the FAQ page is to be made on the next turn
};
