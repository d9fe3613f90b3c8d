/*
 * Connects a message editor and its buttons to a shared ticket model. Each edit leads to two
 * steps: the submit button is checked at once, and the text goes to the model on a later turn of
 * the event loop, which may answer with a shorter text to put back. The model's error, sending
 * state and message return through observers, and a message that becomes empty clears the editor.
 * Submitting first hands over the current text and then asks the model to send.
 */
#include "app/cloud/screens/SupportTicketViewController.h"

#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/PlaceholderTextView.h"
#include "app/core/Alert.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/settings/PromptAlert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Builds the model used when the page is given none. Neither alert callback captures the page, so
// the shared model can call them even after the page is gone.
std::shared_ptr<SupportTicketModel> defaultModel() {
    return SupportTicketModel::create(
        {.networkingManager = nullptr,
         .showTicketSubmitted =
             [](const std::string& ticketId) {
                 PromptAlert().showTicketSubmitted(ticketId, User());
             },
         .showCharacterLimitExceeded = [] { Alert().showCharacterLimitExceeded(); },
         .notificationCenter = nullptr});
}

// Grey 0.4 on the light card; on the dark card, where that grey would not read, the theme's
// dimmed text colour.
QColor placeholderColor() {
    if (ThemePalette::currentAppearance() == ThemePalette::Appearance::Dark)
        return ThemeColors::color(themeColorName::Gray);
    // 0.4 of the full scale is 102 of 255 in each channel.
    return QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.0f);
}

} // namespace

// The widgets and their first look are complete before the observers are added, since their
// callbacks use the error line, the editor and the submit button.
SupportTicketViewController::SupportTicketViewController(std::shared_ptr<SupportTicketModel> model,
                                                         QWidget* parent)
    : QWidget(parent), model_(model ? std::move(model) : defaultModel()),
      textView_(new PlaceholderTextView(this)), error_(CloudPageKit::errorLine(this)),
      submit_(CloudPageKit::primaryButton(CloudPageKit::text("support.ticket.submit"),
                                          QStringLiteral("submitButton"), this)) {
    setObjectName(QStringLiteral("supportTicketViewController"));
    CloudPageKit::paintBackground(*this);
    textView_->setObjectName(QStringLiteral("messageTextView"));
    textView_->setAccessibleName(CloudPageKit::text("support.ticket.title"));
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the editor.
    textView_->setTabChangesFocus(true);
    auto applyTheme = [this] {
        textView_->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 10px;"
                           " padding: 8px; border: none; }")
                .arg(ThemeColors::color(themeColorName::Card).name(),
                     ThemeColors::color(themeColorName::OnBackground).name()));
        // Given again with each theme change, because the placeholder's colour depends on the
        // appearance and the style sheet above does not set it.
        textView_->setPlaceholder(CloudPageKit::text("support.ticket.palceholder"),
                                  placeholderColor());
    };
    applyTheme();
    QtAppearanceProvider::onChange(textView_, applyTheme);
    // The text is looked at (and cut to the limit, with an alert) once the edit that changed it
    // has finished: replacing the document, or opening a window, from inside the document's own
    // change notice (a paste still in progress) leaves the editor working on freed text blocks.
    connect(textView_, &QPlainTextEdit::textChanged, this,
            &SupportTicketViewController::textDidChange, Qt::QueuedConnection);
    // Runs directly inside the change notice, unlike the slot above. That works because it only
    // reads the text and leaves the document alone.
    connect(textView_, &QPlainTextEdit::textChanged, this,
            &SupportTicketViewController::updateSubmit);
    connect(submit_, &QPushButton::clicked, this, &SupportTicketViewController::submitQuery);
    auto* memberArea = CloudPageKit::secondaryButton(
        CloudPageKit::text("support.ticket.member.area"), QStringLiteral("memberAreaButton"), this);
    connect(memberArea, &QPushButton::clicked, this,
            &SupportTicketViewController::memberAreaClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(memberArea);
    buttons->addStretch(1);
    buttons->addWidget(submit_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(10);
    layout->addWidget(CloudPageKit::title(CloudPageKit::text("support.ticket.title"), this));
    layout->addWidget(CloudPageKit::body(CloudPageKit::text("support.ticket.message"), this));
    layout->addWidget(textView_, 1);
    layout->addWidget(error_);
    layout->addLayout(buttons);

    observers_.push_back(
        model_->errorMessage.observe([this](const std::optional<std::string>& message) {
            CloudPageKit::setError(*error_, message);
        }));
    observers_.push_back(model_->submitting.observe([this](const bool&) { updateSubmit(); }));
    observers_.push_back(
        model_->textMessage.observe([this](const std::optional<std::string>& text) {
            // Only a missing message clears the editor; one that is present is not written into
            // it. An editor already empty needs nothing.
            if (text || textView_->toPlainText().isEmpty())
                return;
            // Sent, or the account changed: the form starts again.
            settingText_ = true;
            textView_->clear();
            settingText_ = false;
            updateSubmit();
        }));
    // Sets the button for the still empty editor, before any edit has sent a signal.
    updateSubmit();
}

SupportTicketViewController::~SupportTicketViewController() = default;

// Gives the whole text to the model, which answers with a text only when the editor's must be
// replaced. Without an answer the editor is not touched, since setPlainText would also drop its
// undo history.
void SupportTicketViewController::textDidChange() {
    if (settingText_)
        return;
    if (const auto cut = model_->textDidChange(textView_->toPlainText().toStdString())) {
        settingText_ = true;
        textView_->setPlainText(QString::fromStdString(*cut));
        // setPlainText leaves the cursor at the start, where the next typed character would land
        // before the message.
        textView_->moveCursor(QTextCursor::End);
        settingText_ = false;
    }
    updateSubmit();
}

void SupportTicketViewController::updateSubmit() {
    const auto enabled = ValueTransformerRegistry::shared().transformedValue(
        CloudValueTransformers::supportButtonEnableName, textView_->toPlainText().toStdString());
    const auto* on = std::any_cast<bool>(&enabled);
    // Needs both a true answer from the transformer and no sending in progress. A result that
    // holds no bool counts as false, so a text that passes still leaves the button disabled while
    // submitting is true.
    submit_->setEnabled(on && *on && !model_->submitting.get());
}

void SupportTicketViewController::submitQuery() {
    textDidChange(); // the text as it stands, even before the queued look at it
    // This call carries no text, so the model must have been given the latest one by the line
    // above.
    model_->submitQuery();
}

void SupportTicketViewController::memberAreaClicked() {
    model_->memberAreaClicked();
}
