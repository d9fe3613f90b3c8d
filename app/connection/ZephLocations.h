#pragma once

#include "app/connection/ConnectedInfo.h"
#include "app/connection/ZephManagerProtocol.h"
#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "platform/error/Error.h"
#include "platform/objectstore/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZephBPC;

// The engine's recommended location, stored as AppPreferences::recommendedServer, and the
// location the tunnel ended up at, which also refreshes the stored last connection. Answers run
// on the engine's thread.
class ZephLocations : public std::enable_shared_from_this<ZephLocations> {
public:
    using ConnectedLocationCompletion =
        std::function<void(platform::objectstore::Result<ConnectedInfo>)>;

    // Failures of the recommended and the connected location (4002, 4007-4010).
    static constexpr const char* recommendationDomain = "VelmoraErrorDomain";

    ZephLocations(std::shared_ptr<ZephManagerProtocol> zephManager, ErrorSender errorSender,
                  std::shared_ptr<ZephBPC> zephBPC, AppPreferences appPreference,
                  EventTracker eventTracker);

    // Not while connected.
    void updateRecommendedLocation();
    void handleRecommendedLocation(const std::shared_ptr<zephcore::ZephLocation>& location);
    void recommendedLocationFailed(const std::optional<platform::Error>& error);

    // The completion runs once.
    void getConnectedLocation(ConnectedLocationCompletion completion);
    void handleConnectedLocation(const std::shared_ptr<zephcore::ZephLocation>& location,
                                 const ConnectedLocationCompletion& completion);
    void connectedLocationFailed(const std::optional<platform::Error>& error,
                                 const ConnectedLocationCompletion& completion);
    std::optional<std::string>
    connectedLocationName(const std::shared_ptr<zephcore::ZephLocation>& location);

private:
    // Rewrites the stored last connection with the connected location (inside the update of
    // stored rows).
    void refreshLastConnection(const std::shared_ptr<zephcore::ZephLocation>& location);
    void setRecommendedServer(std::shared_ptr<ZephBPC::Server> server);
    bool isFavorite(const std::shared_ptr<ZephBPC::Server>& server) const;

    std::shared_ptr<ZephManagerProtocol> zephManager_;
    ErrorSender errorSender_;
    std::shared_ptr<ZephBPC> zephBPC_;
    AppPreferences appPreference_;
    EventTracker eventTracker_;
};
