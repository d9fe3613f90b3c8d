/*
 * Turns the state of a TroubleshootModel into a sheet that shows either a progress line or advice
 * with up to three buttons. Clicks and appearances go to the model, and its changes come back
 * through observers that redraw the whole sheet with showState. The constructor builds the widgets
 * and subscribes first; the model is told of the appearance only in showEvent, so what it changes
 * from then on reaches the sheet.
 */
#include "app/cloud/screens/TroubleshootViewController.h"

#include "app/cloud/screens/CloudPageKit.h"
#include "app/core/screens/MoButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

// The model must not be null: the constructor and the handlers dereference it without a test.
TroubleshootViewController::TroubleshootViewController(std::shared_ptr<TroubleshootModel> model,
                                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)),
      title_(CloudPageKit::title({}, this)), message_(CloudPageKit::body({}, this)),
      loading_(CloudPageKit::body(CloudPageKit::text("troubleshoot.checking"), this)),
      primary_(CloudPageKit::primaryButton({}, QStringLiteral("primaryButton"), this)),
      secondary_(CloudPageKit::secondaryButton({}, QStringLiteral("secondaryButton"), this)),
      tertiary_(CloudPageKit::secondaryButton({}, QStringLiteral("tertiaryButton"), this)) {
    setObjectName(QStringLiteral("troubleshootViewController"));
    CloudPageKit::paintBackground(*this);
    title_->setAlignment(Qt::AlignHCenter);
    message_->setAlignment(Qt::AlignHCenter);
    loading_->setObjectName(QStringLiteral("loadingLabel"));
    // The action is read from the model at the moment of the click, so a button runs the remedy
    // set at that time and needs no reconnecting when the advice changes.
    connect(primary_, &QPushButton::clicked, this,
            [this] { model_->perform(model_->primaryAction.get()); });
    connect(secondary_, &QPushButton::clicked, this,
            [this] { model_->perform(model_->secondaryAction.get()); });
    connect(tertiary_, &QPushButton::clicked, this,
            [this] { model_->perform(model_->tertiaryAction.get()); });
    auto* cancel = CloudPageKit::secondaryButton(CloudPageKit::text("troubleshoot.cancel"),
                                                 QStringLiteral("cancelButton"), this);
    connect(cancel, &QPushButton::clicked, this, &TroubleshootViewController::cancelButtonClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 40, 48, 32);
    layout->setSpacing(12);
    // Spare height is split 1 to 2 with the stretch below the buttons: of 300 spare pixels about
    // 100 go above the title and 200 below, which also keeps Cancel at the bottom edge.
    layout->addStretch(1);
    layout->addWidget(title_);
    layout->addWidget(message_);
    loading_->setAlignment(Qt::AlignHCenter); // a wrapping label: the whole width, centred text
    layout->addWidget(loading_);
    layout->addSpacing(16);
    for (auto* button : {primary_, secondary_, tertiary_}) {
        button->setMinimumWidth(240);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(2);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);

    // One handler serves every observed value, whatever its type, because showState rereads the
    // whole model.
    auto refresh = [this](const auto&) { showState(); };
    observers_.push_back(model_->userStatusTitle.observe(refresh));
    observers_.push_back(model_->userStatusMessage.observe(refresh));
    observers_.push_back(model_->primaryButtonText.observe(refresh));
    observers_.push_back(model_->secondaryButtonText.observe(refresh));
    observers_.push_back(model_->tertiaryButtonText.observe(refresh));
    observers_.push_back(model_->showUserStatusView.observe(refresh));
    observers_.push_back(model_->loading.observe(refresh));
    showState();
}

TroubleshootViewController::~TroubleshootViewController() = default;

void TroubleshootViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored; it must not count as a new appearance.
    if (!event->spontaneous())
        model_->viewWillAppear();
}

void TroubleshootViewController::cancelButtonClicked() {
    model_->perform(TroubleshootModel::Action::cancel);
}

void TroubleshootViewController::showState() {
    const bool loading = model_->loading.get();
    // Loading wins over advice: with both flags true only the checking line shows, and with both
    // false only Cancel remains.
    const bool advice = model_->showUserStatusView.get() && !loading;
    title_->setText(QString::fromStdString(model_->userStatusTitle.get().value_or("")));
    message_->setText(QString::fromStdString(model_->userStatusMessage.get().value_or("")));
    title_->setVisible(advice);
    message_->setVisible(advice);
    loading_->setVisible(loading);
    const std::pair<MoButton*, const std::optional<std::string>*> buttons[] = {
        {primary_, &model_->primaryButtonText.get()},
        {secondary_, &model_->secondaryButtonText.get()},
        {tertiary_, &model_->tertiaryButtonText.get()},
    };
    // The array holds pointers to the model's own texts, so nothing in this loop may change the
    // model.
    for (const auto& [button, text] : buttons) {
        const QString title = QString::fromStdString(text->value_or(""));
        button->setTitle(title);
        button->setAccessibleName(title);
        // An absent text hides its button, while a present but empty one leaves an untitled button
        // visible during advice.
        button->setVisible(advice && text->has_value());
    }
}
