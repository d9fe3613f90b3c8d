#include "app/account/screens/AccountSheet.h"

#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A sheet whose Escape and close button go through its content's cancel path.
class Sheet final : public QDialog {
public:
    Sheet(QWidget* window, std::function<void()> cancel)
        : QDialog(window, Qt::Sheet), cancel_(std::move(cancel)) {}

    void reject() override {
        if (!cancel_)
            return QDialog::reject();
        cancel_();
        if (isVisible()) // the cancel path did not end the sheet
            QDialog::reject();
    }

private:
    std::function<void()> cancel_;
};

} // namespace

QDialog* presentSheet(QWidget* presenter, QWidget* content, std::function<void(int)> ended,
                      std::function<void()> cancel) {
    QWidget* window = presenter ? presenter->window() : nullptr;
    auto* sheet = new Sheet(window, std::move(cancel));
    sheet->setObjectName(content->objectName() + QStringLiteral("Sheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // A button the content made its default before it was in a dialog becomes the dialog's own
    // default now: otherwise the dialog makes the first button in the focus chain (Cancel) the
    // default as it shows, and Return presses that.
    for (QPushButton* button : content->findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            button->setDefault(false);
            button->setDefault(true);
        }
    }
    sheet->setFixedSize(content->sizeHint().expandedTo(content->minimumSize()));
    auto applySurface = [sheet] {
        QPalette palette = sheet->palette();
        palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
        sheet->setPalette(palette);
        sheet->setAutoFillBackground(true);
    };
    applySurface();
    QtAppearanceProvider::onChange(sheet, applySurface);
    if (const auto host = QtSheetHost::shared(); host && window)
        host->attachSheet(window, sheet, SheetHost::SheetKind::Window);
    QObject::connect(sheet, &QDialog::finished, sheet, [ended = std::move(ended)](int response) {
        if (ended)
            ended(response);
    });
    sheet->open();
    return sheet;
}

void endSheetOf(QWidget* content, int response) {
    if (auto* sheet = qobject_cast<QDialog*>(content ? content->window() : nullptr))
        sheet->done(response);
}
