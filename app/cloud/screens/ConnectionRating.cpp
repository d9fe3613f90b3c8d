/*
 * Shows the rating form and keeps it in step with its model. User actions go to the model as the
 * index of a reason or as the typed comment. The model answers through observed values, which set
 * the error line, the placeholder and whether the submit button is enabled. When no model is
 * passed in, one is built that uses the program's VPN facade and can end the sheet of this form.
 */
#include "app/cloud/screens/ConnectionRating.h"

#include "app/account/screens/AccountSheet.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ZephDashboardControl.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/MoTextField.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/ConnectionAlert.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The form in the program: the connection's details from the VPN facade, and its own sheet ended
// (not whatever sheet the main window has by then).
std::shared_ptr<ConnectionRatingModel> defaultModel(QWidget* form) {
    // The model is shared and may outlive the form, so the form is captured as a QPointer, which
    // turns null when the widget is destroyed.
    return ConnectionRatingModel::create(
        {.networking = nullptr,
         .connectionInfo =
             [] {
                 // With no facade, or one of another type, the cast gives null and the model gets
                 // an empty ConnectionInfo.
                 const auto facade = std::dynamic_pointer_cast<ZephDashboardControl>(makeFacade());
                 return facade ? facade->connectionInfo() : ConnectionInfo{};
             },
         .endSheet = [sheet =
                          QPointer<QWidget>(form)](int response) { endSheetOf(sheet, response); },
         .showSwitchServer =
             [] {
                 ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), makeFacade());
             }});
}

} // namespace

// defaultModel can take `this` here because the QWidget base is already built, though the form's
// own members are not. It may therefore use the pointer only as a widget.
ConnectionRating::ConnectionRating(std::shared_ptr<ConnectionRatingModel> model, QWidget* parent)
    : QWidget(parent), model_(model ? std::move(model) : defaultModel(this)),
      optionsStackView_(new QVBoxLayout), options_(new QButtonGroup(this)),
      messageBox_(new MoTextField(this)), error_(CloudPageKit::errorLine(this)),
      submit_(CloudPageKit::primaryButton(CloudPageKit::text("connection.rating.submit"),
                                          QStringLiteral("submitButton"), this)) {
    setObjectName(QStringLiteral("connectionRating"));
    CloudPageKit::paintBackground(*this);
    messageBox_->setObjectName(QStringLiteral("messageBoxTextField"));
    messageBox_->setAccessibleName(CloudPageKit::text("connection.rating.comment.placeholder"));
    messageBox_->setPlaceholderText(CloudPageKit::text("connection.rating.comment.placeholder"));
    messageBox_->setMinimumHeight(34);
    connect(options_, &QButtonGroup::idClicked, this, &ConnectionRating::optionSelected);
    connect(submit_, &QPushButton::clicked, this, &ConnectionRating::submitButtonClicked);
    auto* cancel = CloudPageKit::secondaryButton(CloudPageKit::text("connection.rating.cancel"),
                                                 QStringLiteral("cancelButton"), this);
    connect(cancel, &QPushButton::clicked, this, &ConnectionRating::cancelButtonClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(submit_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);
    layout->addWidget(CloudPageKit::title(CloudPageKit::text("connection.rating.title"), this));
    optionsStackView_->setSpacing(6);
    layout->addLayout(optionsStackView_);
    layout->addSpacing(4);
    layout->addWidget(messageBox_);
    layout->addWidget(error_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // The observers are registered before loadOptions, so changes that viewDidLoad makes to these
    // values reach the widgets. The observations are kept in the last declared member, which is
    // destroyed before model_.
    observers_.push_back(
        model_->errorMessage.observe([this](const std::optional<std::string>& message) {
            CloudPageKit::setError(*error_, message);
        }));
    observers_.push_back(model_->placeholder.observe([this](const std::string& placeholder) {
        messageBox_->setPlaceholderText(QString::fromStdString(placeholder));
    }));
    // Keeps the user from sending twice while a request is running; Cancel stays enabled.
    observers_.push_back(model_->requestInProcess.observe(
        [this](const bool& running) { submit_->setEnabled(!running); }));
    loadOptions();
}

ConnectionRating::~ConnectionRating() = default;

void ConnectionRating::loadOptions() {
    // This has to come first, because the reasons are read once, right after it. Without a list
    // the form has no radio buttons, but the comment field and the buttons still work.
    model_->viewDidLoad();
    const auto& reasons = model_->reasons.get();
    if (!reasons)
        return;
    int index = 0;
    for (const auto& reason : *reasons) {
        auto* option = new QRadioButton(QString::fromStdString(reason.title), this);
        option->setObjectName(QStringLiteral("reasonRadioButton%1").arg(index));
        option->setAccessibleName(option->text());
        // The button's id is its position in the list, so idClicked delivers the index the model
        // expects. Three reasons get the ids 0, 1 and 2, and the last is named reasonRadioButton2.
        // Without an explicit id, QButtonGroup would assign negative ones.
        options_->addButton(option, index++);
        optionsStackView_->addWidget(option);
    }
}

void ConnectionRating::optionSelected(int index) {
    // A negative id would become a huge index when converted to size_t.
    if (index >= 0)
        model_->optionSelected(static_cast<std::size_t>(index));
}

// The field is not cleared here, so the comment is still there for another try.
void ConnectionRating::submitButtonClicked() {
    model_->submitButtonClicked(messageBox_->text().toStdString());
}

void ConnectionRating::cancelButtonClicked() {
    // The comment is passed on when cancelling too, which leaves it to the model what to do with
    // it.
    model_->cancelButtonClicked(messageBox_->text().toStdString());
}
