#pragma once

#include "app/cloud/ConnectionRatingModel.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class MoButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The connection rating form, shown as a sheet on the main window after a bad rating: one radio
// button per dislike reason, a comment field whose placeholder is the chosen reason's, a message
// line for what is missing or went wrong, and Send and Cancel. Send is disabled while the ticket
// is being sent; the typed comment stays when sending fails.
class ConnectionRating : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionRating(std::shared_ptr<ConnectionRatingModel> model = nullptr,
                              QWidget* parent = nullptr);
    ~ConnectionRating() override;

    ConnectionRatingModel& model() const { return *model_; }
    QLineEdit* messageBox() const { return messageBox_; }

    void optionSelected(int index);
    void submitButtonClicked();
    void cancelButtonClicked();

private:
    void loadOptions();

    std::shared_ptr<ConnectionRatingModel> model_;
    QVBoxLayout* optionsStackView_;
    QButtonGroup* options_;
    QLineEdit* messageBox_;
    QLabel* error_;
    MoButton* submit_;
    std::vector<platform::Observation> observers_;
};
