/*
 * Keeps the protocol screen's observables in step with the stored preferences. viewWillAppear()
 * loads them, and each setter then writes both the observable and the preference. A protocol's
 * title and its stored value are linked by position in protocolTitles(), which reading and writing
 * both rely on.
 */
#include "app/ui/settings/ProtocolsModel.h"

#include "app/ui/settings/SettingsAlert.h"

#include <algorithm>

// The private constructor is out of reach of std::make_shared, hence the plain new. Shared
// ownership is required, as setAutomaticProtocol() calls shared_from_this().
std::shared_ptr<ProtocolsModel> ProtocolsModel::make(PreservedPreferences preservedPreference,
                                                     AppPreferences appPreferences) {
    return std::shared_ptr<ProtocolsModel>(
        new ProtocolsModel(std::move(preservedPreference), std::move(appPreferences)));
}

ProtocolsModel::ProtocolsModel(PreservedPreferences preservedPreference,
                               AppPreferences appPreferences)
    : preservedPreference_(std::move(preservedPreference)),
      appPreferences_(std::move(appPreferences)) {}

const std::vector<std::string>& ProtocolsModel::protocolsList() {
    static const std::vector<std::string> list{"IPSec", "IKEv2"};
    return list;
}

// The order must follow the VPNProtocol values: "IKEv2" at index 1 is the title of value 1.
// Reordering the list would change what a stored choice means.
const std::vector<std::string>& ProtocolsModel::protocolTitles() {
    static const std::vector<std::string> titles{"IPSec", "IKEv2", "TCP", "UDP"};
    return titles;
}

void ProtocolsModel::viewWillAppear() {
    automaticProtocol.set(preservedPreference_.automaticProtocol());
    selectedProtocols.set(
        protocolTitles()[static_cast<std::size_t>(preservedPreference_.selectedProtocol())]);
    connectToFallback.set(preservedPreference_.connectToFallback());
    refreshLabelColor();
}

// Reads the observable, not the preference, so callers must set automaticProtocol first.
void ProtocolsModel::refreshLabelColor() {
    colorsProtocolsOptionLabel.set(automaticProtocol.get() ? themeColorName::SecondaryDisabled
                                                           : themeColorName::Secondary);
}

void ProtocolsModel::writeAutomaticProtocol(bool on) {
    automaticProtocol.set(on);
    preservedPreference_.setAutomaticProtocol(on);
    refreshLabelColor();
}

// Off is written before the question is asked, and declining writes on again. Without a window
// nobody can be asked, so off simply stays.
void ProtocolsModel::setAutomaticProtocol(bool on, WindowId window) {
    writeAutomaticProtocol(on);
    if (on || !window)
        return;
    SettingsAlert().showAutomaticProtocolDisable(window,
                                                 [self = shared_from_this()](bool confirmed) {
                                                     if (!confirmed)
                                                         self->writeAutomaticProtocol(true);
                                                 });
}

// The index of the match becomes the stored value: "UDP" is found at 3 and stored as 3. Case
// counts, so "ikev2" finds nothing and gives IPSec. The observable gets the title of what was
// stored, not the text passed in.
void ProtocolsModel::setSelectedProtocols(const std::optional<std::string>& title) {
    const auto& titles = protocolTitles();
    const auto found = title ? std::find(titles.begin(), titles.end(), *title) : titles.end();
    const auto protocol =
        found == titles.end()
            ? PreservedPreferences::VPNProtocol::IPSec
            : static_cast<PreservedPreferences::VPNProtocol>(found - titles.begin());
    preservedPreference_.setSelectedProtocol(protocol);
    selectedProtocols.set(titles[static_cast<std::size_t>(protocol)]);
}

void ProtocolsModel::setConnectToFallback(bool on) {
    preservedPreference_.setConnectToFallback(on);
    connectToFallback.set(on);
}
