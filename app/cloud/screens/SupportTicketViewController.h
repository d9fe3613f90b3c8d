#pragma once

#include "app/cloud/SupportTicketModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class MoButton;
class PlaceholderTextView;
class QLabel;

// The support page of the main window: a message to customer support of at most 1500
// characters (a longer text is cut and the user warned), Submit (enabled once the text has more
// than white space, disabled while sending) and a button to the account's tickets in the member
// area. A failure shows its message under the text, which stays for another try.
class SupportTicketViewController : public QWidget {
    Q_OBJECT
public:
    explicit SupportTicketViewController(std::shared_ptr<SupportTicketModel> model = nullptr,
                                         QWidget* parent = nullptr);
    ~SupportTicketViewController() override;

    SupportTicketModel& model() const { return *model_; }
    PlaceholderTextView* textViewMessage() const { return textView_; }

    void submitQuery();
    void memberAreaClicked();

private:
    void textDidChange();
    void updateSubmit();

    std::shared_ptr<SupportTicketModel> model_;
    PlaceholderTextView* textView_;
    QLabel* error_;
    MoButton* submit_;
    bool settingText_ = false;
    std::vector<platform::Observation> observers_;
};
