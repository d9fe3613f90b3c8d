#pragma once

#include "app/ui/settings/LanguagesModel.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

// The language sheet: the bundle's languages, the current one marked, and Change (enabled only
// for another language) and Cancel. Change stores the chosen code and ends the sheet with 1;
// Cancel ends it with 0 and stores nothing.
class LanguagesController final : public QDialog {
    Q_OBJECT
public:
    explicit LanguagesController(QWidget* parent = nullptr,
                                 AppPreferences appPreferences = AppPreferences());

    LanguagesModel& model() { return model_; }

    void changeClicked();
    void cancelClicked();

private:
    void endSheet(int response);

    LanguagesModel model_;
    QListWidget* table_;
    QPushButton* change_;
    std::vector<platform::Observation> observations_;
};
