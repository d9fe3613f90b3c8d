#include "app/account/screens/AccountSheet.h"

#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"
#include "app/ui/settings/screens/QtSheetHost.h"

#include <QDialog>
#include <QVBoxLayout>

QDialog* presentSheet(QWidget* presenter, QWidget* content, std::function<void(int)> ended) {
    QWidget* window = presenter ? presenter->window() : nullptr;
    auto* sheet = new QDialog(window, Qt::Sheet);
    sheet->setObjectName(content->objectName() + QStringLiteral("Sheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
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
