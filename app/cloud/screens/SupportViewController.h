#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;
class QTabBar;

// The Support page of the main window: the ticket form, the FAQ page and the live-chat page
// under a row of three tabs. The FAQ page (and with it the web engine) is made when its tab is
// first chosen.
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
    // The page's widget; nullptr for the FAQ page before its tab was first chosen.
    QWidget* page(Page page) const;

private:
    FaqFactory makeFaq_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QWidget* faqSlot_;
    QWidget* faq_ = nullptr;
};
