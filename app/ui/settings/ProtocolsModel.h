#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/WindowId.h"
#include "app/core/themeColorName.h"
#include "platform/observable/Observable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The protocol settings: whether the protocol is chosen automatically, which one is used when it
// is not, and whether a connection may fall back to another. Turning the automatic choice off
// asks on the settings window; declining turns it on again. Main thread only. Make it with
// make(): an open confirmation keeps it alive until answered.
class ProtocolsModel : public std::enable_shared_from_this<ProtocolsModel> {
public:
    static std::shared_ptr<ProtocolsModel> make(PreservedPreferences preservedPreference,
                                                AppPreferences appPreferences);

    platform::Observable<bool> automaticProtocol{true};
    // The title of the stored protocol ("TCP" and "UDP" show although they can't be chosen).
    platform::Observable<std::optional<std::string>> selectedProtocols;
    platform::Observable<bool> connectToFallback{true};
    // The protocol label: dimmed while the choice is automatic.
    platform::Observable<themeColorName> colorsProtocolsOptionLabel{
        themeColorName::SecondaryDisabled};

    // What the pop-up offers: "IPSec", "IKEv2".
    static const std::vector<std::string>& protocolsList();
    // The title of each protocol, in stored order: "IPSec", "IKEv2", "TCP", "UDP".
    static const std::vector<std::string>& protocolTitles();

    // Reads the settings and refreshes the label colour.
    void viewWillAppear();

    // The automatic switch; with it off and a window to ask on, the confirmation.
    void setAutomaticProtocol(bool on, WindowId window);
    // Stores the protocol whose title matches exactly; any other text, or none, stores IPSec.
    void setSelectedProtocols(const std::optional<std::string>& title);
    void setConnectToFallback(bool on);

private:
    ProtocolsModel(PreservedPreferences preservedPreference, AppPreferences appPreferences);

    void writeAutomaticProtocol(bool on);
    void refreshLabelColor();

    PreservedPreferences preservedPreference_;
    AppPreferences appPreferences_;
};
