/*
 * Runs the version check and, for a signed-in user, the profile fetch, at start and then on a
 * repeating timer that ends with the object.
 */
#include "app/account/StartupRefresh.h"

#include "app/account/ProfileModel.h"
#include "app/account/VelmoraService.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"

StartupRefresh::StartupRefresh(User user, std::shared_ptr<Networking> networking)
    : user_(std::move(user)), networking_(std::move(networking)) {}

StartupRefresh::~StartupRefresh() {
    if (timer_)
        timer_->invalidate();
}

void StartupRefresh::start() {
    refresh();
    // The timer's function owns copies of the user and the client, so a tick never touches this
    // object.
    timer_ = networking_->executor()->scheduleRepeating(
        interval, [user = user_, networking = networking_] { refresh(user, networking); });
}

void StartupRefresh::refresh() const {
    refresh(user_, networking_);
}

void StartupRefresh::refresh(const User& user, const std::shared_ptr<Networking>& networking) {
    VelmoraService::checkForUpdate(true, AppPreferences(), *networking);
    // The sign-in state is asked at each refresh, and the profile's result is ignored here.
    if (user.loggedIn())
        std::make_shared<ProfileModel>(networking, User(), EventTracker(), PreservedPreferences())
            ->fetchProfile([](auto) {});
}
