#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/ConnectionContext.h"
#include "app/core/ImageCatalog.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/ui/main/ListItem.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class ZephControl;

// The side panel of the dashboard: the dedicated IP, the recommended server, the recent and the
// favourite locations as rows, rebuilt from the stores whenever one of them announces a change;
// a click on a location connects to it. Main thread only; the notices it observes are handled
// on the main queue.
class LeftPanelViewModel {
public:
    // A section title with its icon (nothing when the bundle has no image of that name).
    struct Header {
        std::string name;
        std::optional<NamedImage> image;
    };
    // The sentence shown in place of an empty section.
    struct EmptyRow {
        std::string message;
    };
    using Row =
        std::variant<std::shared_ptr<const Header>, std::shared_ptr<const EmptyRow>, ListItem>;

    LeftPanelViewModel(std::shared_ptr<ZephControl> zeph, PreservedPreferences preservedPreference,
                       AppPreferences appPreference, User user);
    LeftPanelViewModel(const LeftPanelViewModel&) = delete;
    LeftPanelViewModel& operator=(const LeftPanelViewModel&) = delete;

    // The rows in display order.
    platform::Observable<std::vector<Row>> content;
    // The ping setting, for the rows' latency.
    platform::Observable<bool> enablePing;

    // The rows as the stores hold them now: the dedicated IP and the recommended server under
    // their headers when stored, then the recents and the favourites under theirs, each else
    // its placeholder.
    std::vector<Row> rows() const;
    // Builds the rows now and hands them to `content` on the main queue, in call order.
    void refreshContent();
    // Connects to the item's location; a failure shows the side panel's alert.
    void connect(const ListItem& item);

    // The interface a row reports for its connect: Recent, Favorite, Recommended or DedicatedIp
    // by its row type; rows of the location lists count as Recent.
    static SelectedInterface selectedInterface(ListItem::RowType rowType);

    const std::shared_ptr<const Header> dedicatedIpSection;
    const std::shared_ptr<const Header> fastestServerSection;
    const std::shared_ptr<const Header> recentSection;
    const std::shared_ptr<const Header> favoriteSection;
    const std::shared_ptr<const EmptyRow> emptyRecents;
    const std::shared_ptr<const EmptyRow> emptyFavorites;

private:
    void registerObservers();

    std::shared_ptr<ZephControl> zeph_;
    PreservedPreferences preservedPreference_;
    AppPreferences appPreference_;
    User user_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MainQueueObservers observers_;
};
