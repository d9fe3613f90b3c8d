/*
 * Builds small widgets and subscriptions for the account screens. The widgets belong to the parent
 * passed in, while observations and tokens go back to the caller, who has to keep them.
 */
#include "app/account/screens/ScreenParts.h"

#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QLabel>
#include <QProgressBar>

namespace screenparts {

QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

QLabel* makeTitle(QWidget* parent, const QString& title, double scale) {
    auto* label = PlainText::label(title, parent);
    label->setObjectName(QStringLiteral("titleLabel"));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

platform::Observation bindErrorLabel(QLabel* label,
                                     platform::Observable<std::optional<std::string>>& message) {
    label->setObjectName(QStringLiteral("errorLabel"));
    label->setWordWrap(true);
    auto applyTheme = [label] {
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(ThemeColors::color(themeColorName::Error).name()));
    };
    applyTheme();
    QtAppearanceProvider::onChange(label, applyTheme);
    return message.observe(
        [label](const std::optional<std::string>& value) {
            // Visibility depends on whether a message is present, not on its text: an empty string
            // still shows the label, as a blank line.
            label->setText(QString::fromStdString(value.value_or("")));
            label->setVisible(value.has_value());
        },
        true);
}

QWidget* makeBusyBar(QWidget* parent, const char* objectName) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(objectName));
    // Equal minimum and maximum put QProgressBar into its busy mode, which shows movement instead
    // of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    bar->hide();
    return bar;
}

// Drops the notification itself and does not check that the handler's target still exists. The
// template overload adds that check with a QPointer; direct callers must see to it themselves.
platform::ObserverToken observeOnMain(const char* name, std::function<void()> handler) {
    return platform::NotificationCenter::defaultCenter().addObserver(
        name, [handler = std::move(handler)](const platform::Notification&) { handler(); },
        MainQueue::executor().get());
}

} // namespace screenparts
