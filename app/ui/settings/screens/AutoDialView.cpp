/*
 * Shows the model's message in one semi-bold, wrapping label and starts the model once the label
 * is listening.
 */
#include "app/ui/settings/screens/AutoDialView.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/screens/PlainText.h"
#include "app/ui/settings/AutoDialModel.h"

#include <QLabel>
#include <QVBoxLayout>

AutoDialView::AutoDialView(std::shared_ptr<AutoDialModel> model, QWidget* parent)
    : QWidget(parent),
      model_(model ? std::move(model) : std::make_shared<AutoDialModel>(makeFacade())),
      message_(PlainText::label(this)) {
    setObjectName(QStringLiteral("autoDialView"));
    message_->setObjectName(QStringLiteral("autoDialMessageLabel"));
    message_->setWordWrap(true);
    QFont font = message_->font();
    font.setWeight(QFont::DemiBold);
    message_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(message_);
    // Observing comes before awake(), so a message set while the model starts already reaches the
    // label.
    messageObservation_ = model_->message.observe(
        [this](const std::string& text) { message_->setText(QString::fromStdString(text)); },
        true);
    model_->awake();
}

// Members go in reverse order, so the observation ends before the view drops its share of the
// model.
AutoDialView::~AutoDialView() = default;
