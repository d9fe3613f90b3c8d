/*
 * Holds the plumbing the location list models share: picking collaborators, choosing the row
 * order, telling the screen to reload and starting connects. Collaborators left null in the
 * environment fall back to application-wide ones, apart from the alerts, which stay null. Connects
 * go out through zeph, and their errors reach one shared alert routine with the main queue,
 * whether the connect started here or a derived model reports it.
 */
#include "app/locations/LocationListModel.h"

#include "app/core/LocationServer.h"
#include "app/core/MainQueue.h"
#include "app/core/ZephControl.h"
#include "app/locations/ConnectErrorAlert.h"
#include "app/locations/ContentUpdateDelegate.h"
#include "app/locations/ZephBPC.h"

// Members are built in declaration order, so mainQueue_ is ready when ping_ takes it. ping_ must
// read this->zephBPC because the parameter of the same name has already been moved from.
LocationListModel::LocationListModel(std::shared_ptr<ZephControl> zeph,
                                     std::shared_ptr<ZephBPC> zephBPC,
                                     PreservedPreferences preference,
                                     std::shared_ptr<EventTracker> eventTracker,
                                     Environment environment)
    : zephBPC(std::move(zephBPC)), zeph(std::move(zeph)), preference(std::move(preference)),
      eventTracker(std::move(eventTracker)),
      mainQueue_(environment.mainQueue ? std::move(environment.mainQueue) : MainQueue::executor()),
      alerts_(std::move(environment.alerts)),
      center_(environment.notificationCenter ? environment.notificationCenter
                                             : &platform::NotificationCenter::defaultCenter()),
      ping_(this->zephBPC, mainQueue_, environment.ordering) {}

void LocationListModel::refreshSortDescriptors(const SortDescriptors& withPing,
                                               const SortDescriptors& withoutPing) {
    // The flag is set before the order, so an observer of sortDescriptors already reads the
    // matching enablePing.
    enablePing.set(preference.enablePing());
    sortDescriptors.set(enablePing.get() ? withPing : withoutPing);
}

void LocationListModel::postConnectError(std::optional<platform::Error> error,
                                         ZephBPC::ServerPtr server, ConnectVia connectVia,
                                         bool searching) const {
    postConnectErrorAlert(*mainQueue_, alerts_, std::move(error), zeph, std::move(server),
                          connectVia, searching);
}

void LocationListModel::reloadContent() const {
    if (delegate)
        delegate->reloadContent();
}

void LocationListModel::reloadRow(const ZephBPC::ServerPtr& row) const {
    if (row && delegate)
        delegate->reloadRow(row->id);
}

void LocationListModel::connectToRow(ZephBPC::ServerPtr server, ConnectVia connectVia,
                                     bool searching) const {
    if (!server || !zeph)
        return;
    // The callback holds copies of the shared pointers instead of the model, so the alert can
    // still be posted after the model is gone.
    zeph->connectToServer(server, searching ? SelectedInterface::Search : SelectedInterface::List,
                          connectVia, SelectedInterfaceScreen::Location,
                          ConnectionInitiatedBy::User, true,
                          [queue = mainQueue_, alerts = alerts_, zeph = zeph, server, connectVia,
                           searching](std::optional<platform::Error> error) {
                              postConnectErrorAlert(*queue, alerts, std::move(error), zeph, server,
                                                    connectVia, searching);
                          });
}
