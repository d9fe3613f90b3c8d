/*
 * Turns the stored locations into the side panel's rows and a chosen row into a connection. Store
 * notices lead to refreshContent(), which takes a snapshot through rows() and publishes it to the
 * observable in a later main-queue task; the ping setting is set directly. Headers and
 * placeholders are built once and shared by every snapshot. The constructor publishes no rows, so
 * the content stays empty until the first refreshContent().
 */
#include "app/ui/main/LeftPanelViewModel.h"

#include "app/account/SwitchAccountModel.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/ZephControl.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/PanelConnect.h"
#include "app/ui/settings/GeneralModel.h"
#include "platform/dispatch/Executor.h"

namespace {

std::shared_ptr<const LeftPanelViewModel::Header> header(const char* titleKey,
                                                         const char* imageName) {
    // The text is looked up now and kept, so a later language change does not reach a header
    // already built.
    return std::make_shared<const LeftPanelViewModel::Header>(LeftPanelViewModel::Header{
        Localization::localizedString(titleKey), ImageCatalog::imageNamed(imageName)});
}

std::shared_ptr<const LeftPanelViewModel::EmptyRow> emptyRow(const char* messageKey) {
    return std::make_shared<const LeftPanelViewModel::EmptyRow>(
        LeftPanelViewModel::EmptyRow{Localization::localizedString(messageKey)});
}

// Unlike the two optional sections, this one keeps its header when there are no servers: none
// gives header and placeholder, three give header and three rows.
void appendSection(std::vector<LeftPanelViewModel::Row>& rows,
                   const std::shared_ptr<const LeftPanelViewModel::Header>& section,
                   const ZephBPC::Servers& servers, ListItem::RowType rowType,
                   const std::shared_ptr<const LeftPanelViewModel::EmptyRow>& placeholder) {
    rows.emplace_back(section);
    if (servers.empty())
        rows.emplace_back(placeholder);
    for (const auto& server : servers)
        rows.emplace_back(ListItem{server, rowType});
}

} // namespace

// enablePing reads the parameter before it is moved into preservedPreference_. Members are
// initialized in declaration order, so declaring that field below the stores would make it read a
// moved-from object.
LeftPanelViewModel::LeftPanelViewModel(std::shared_ptr<ZephControl> zeph,
                                       PreservedPreferences preservedPreference,
                                       AppPreferences appPreference, User user)
    : enablePing(preservedPreference.enablePing()),
      dedicatedIpSection(
          header("left.panel.dedicatedIp.section.title", "LocationLeftPanelDedicatedIP")),
      fastestServerSection(
          header("left.panel.recommended.server.section.title", "LocationsLeftPanelFastestServer")),
      recentSection(
          header("left.panel.recent.section.title", "LocationsLeftPanelRecentlyConnected")),
      favoriteSection(
          header("left.panel.favorite.section.title", "LocationsLeftPanelFavoritesHeading")),
      emptyRecents(emptyRow("empty.recents")), emptyFavorites(emptyRow("empty.favorites")),
      zeph_(std::move(zeph)), preservedPreference_(std::move(preservedPreference)),
      appPreference_(std::move(appPreference)), user_(std::move(user)) {
    // Registered last, since a notice may run a handler at once and rows() needs the stores in
    // place.
    registerObservers();
}

void LeftPanelViewModel::registerObservers() {
    auto rebuild = [this](const platform::Notification&) { refreshContent(); };
    auto readPing = [this] { enablePing.set(preservedPreference_.enablePing()); };
    observers_.add(PreservedPreferences::recentsUpdatedNotification, rebuild);
    observers_.add("FavoritesUpdated", rebuild);
    observers_.add(GeneralModel::enablePingChangedNotification,
                   [readPing](const platform::Notification&) { readPing(); });
    observers_.add(PreservedPreferences::preferencesRefreshedNotification,
                   [this, readPing](const platform::Notification&) {
                       readPing();
                       refreshContent();
                   });
    observers_.add(vpnAccountDidChangeNotification, rebuild);
    observers_.add(AppPreferences::recommendedServerUpdatedNotification, rebuild);
    observers_.add(PreservedPreferences::dedicatedIpUpdatedNotification, rebuild);
}

std::vector<LeftPanelViewModel::Row> LeftPanelViewModel::rows() const {
    const auto recents = preservedPreference_.recents();
    const auto favorites = preservedPreference_.favorites();
    std::vector<Row> rows;
    // 8 is the most that can be added to the lists: two optional sections of two rows each, plus a
    // header and a possible placeholder for each of the other two. Three recents and two favorites
    // reserve 13 and use at most 11.
    rows.reserve(recents.size() + favorites.size() + 8);
    if (auto dedicated = preservedPreference_.dedicatedServer()) {
        rows.emplace_back(dedicatedIpSection);
        rows.emplace_back(ListItem{std::move(dedicated), ListItem::RowType::DedicatedIp});
    }
    if (auto recommended = appPreference_.recommendedServer()) {
        rows.emplace_back(fastestServerSection);
        rows.emplace_back(ListItem{std::move(recommended), ListItem::RowType::FastestServer});
    }
    appendSection(rows, recentSection, recents, ListItem::RowType::Recent, emptyRecents);
    appendSection(rows, favoriteSection, favorites, ListItem::RowType::Favorite, emptyFavorites);
    return rows;
}

void LeftPanelViewModel::refreshContent() {
    // The rows are built here, by the caller, and only the assignment is delayed; a store change
    // after this call needs its own refresh. The lambda is mutable so that the captured rows can
    // be moved out.
    MainQueue::executor()->post(
        [this, alive = std::weak_ptr<bool>(alive_), rows = rows()]() mutable {
            // The model may be gone by the time the task runs, so the weak pointer is tested
            // before any member is touched.
            if (alive.lock())
                content.set(std::move(rows));
        });
}

void LeftPanelViewModel::connect(const ListItem& item) {
    if (!item.server || !zeph_)
        return;
    PanelConnect::of(item.server, selectedInterface(item.rowType),
                     SelectedInterfaceScreen::Location)
        .startShowingErrors(*zeph_, PanelConnect::Panel::SidePanel);
}

SelectedInterface LeftPanelViewModel::selectedInterface(ListItem::RowType rowType) {
    switch (rowType) {
    case ListItem::RowType::Favorite:
        return SelectedInterface::Favorite;
    case ListItem::RowType::FastestServer:
        return SelectedInterface::Recommended;
    case ListItem::RowType::DedicatedIp:
        return SelectedInterface::DedicatedIp;
    case ListItem::RowType::Recent:
    case ListItem::RowType::Country:
    case ListItem::RowType::City:
    case ListItem::RowType::NotSet:
        return SelectedInterface::Recent;
    }
    return SelectedInterface::Recent;
}
