#pragma once

#include "app/core/LocationServer.h"
#include "app/core/WindowId.h"
#include "app/locations/ZephBPC.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GeneralModel;
class QComboBox;
class QLabel;
class QGridLayout;
class QPushButton;
class QSpacerItem;
class SettingsSwitch;

// The General tab of the settings window: start-up and auto-connect, connection, kill switch (with
// a button to the page on installing the packet filter while it is missing) and application
// settings, the appearance, the interface language (through the language sheet) and resetting the
// account's settings. The controls show GeneralModel's properties and hand every
// change to it.
class GeneralViewController final : public QWidget {
    Q_OBJECT
public:
    // Opens the auto-connect location picker on `window`; `choose` takes the picked location.
    using LocationPicker = std::function<void(
        QWidget* window, std::function<void(std::shared_ptr<ZephBPC::Server>)> choose)>;

    // Without a model, one over the application's own collaborators and a new VPN facade.
    explicit GeneralViewController(std::shared_ptr<GeneralModel> model = nullptr,
                                   QWidget* parent = nullptr);
    ~GeneralViewController() override;

    QSize sizeHint() const override;
    GeneralModel& model() const { return *model_; }

    // The location lists install their picker; until then the Choose button is disabled.
    static void setLocationPicker(LocationPicker picker);

    // Opens the language sheet on the settings window (nothing without one).
    void changeLanguageClicked();
    // Opens the page on installing what the kill switch needs (runtimePackageButton).
    void runtimeSupportClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A labelled switch; `beside`, when given, stands left of the switch.
    SettingsSwitch* addSwitch(QGridLayout* grid, const char* labelKey, const char* objectName,
                              platform::Observable<bool>& property, std::function<void(bool)> set,
                              QWidget* beside = nullptr);
    QLabel* addSection(QGridLayout* grid, const char* titleKey);
    // A pop-up of `options` (each entry's value), each shown as `shown` gives it (as it is when
    // there is no `shown`).
    QComboBox* addPopUp(QGridLayout* grid, QLabel* label, const char* objectName,
                        const std::vector<std::string>& options,
                        const std::function<std::string(const std::string&)>& shown = {});
    // The label, then a value and a button at the right.
    QPushButton* addValueRow(QGridLayout* grid, QLabel* label, QLabel* value, const char* buttonKey,
                             const char* buttonObjectName);
    void buildAutoConnectRows(QGridLayout* grid);
    void buildApplicationRows(QGridLayout* grid);
    void applyLabelColors();
    // What the helper's label needs for the longest of its texts across the page.
    int helperLabelHeight(const QGridLayout* grid) const;
    WindowId windowId() const;

    std::shared_ptr<GeneralModel> model_;
    std::vector<platform::Observation> observations_;
    QLabel* targetLabel_ = nullptr;
    QComboBox* targetPopUp_ = nullptr;
    QLabel* locationLabel_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QLabel* locationName_ = nullptr;
    QLabel* helperLabel_ = nullptr;
    QSpacerItem* helperLabelRoom_ = nullptr; // the label's room while it is hidden
    QLabel* languageName_ = nullptr;
};
