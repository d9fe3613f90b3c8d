#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class MoButton;
class QLabel;
class QWidget;

// The parts the cloud pages are made of, in the theme's colours (they follow appearance
// changes): a page background, a title, body text, an error line and the two kinds of button.
// Texts are looked up by string key.
namespace CloudPageKit {

QString text(std::string_view key);
// The key's text with its "%@" replaced by `argument`.
QString text(std::string_view key, const QString& argument);

// Fills the page with the surface colour.
void paintBackground(QWidget& page);
QLabel* title(const QString& text, QWidget* parent);
QLabel* body(const QString& text, QWidget* parent);
// Makes a body label bold and in the text colour.
void emphasize(QLabel& label);
// An error line in the theme's error colour, hidden while it has no text.
QLabel* errorLine(QWidget* parent);
// Shows the message on the error line, or hides the line.
void setError(QLabel& line, const std::optional<std::string>& message);
// A filled button in the primary colour, and a plain one on the card colour.
MoButton* primaryButton(const QString& title, const QString& objectName, QWidget* parent);
MoButton* secondaryButton(const QString& title, const QString& objectName, QWidget* parent);

} // namespace CloudPageKit
