#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/PersonalizeServer.h"
#include "app/core/PreservedPreferences.h"

#include <string>

// Records whether the user liked the server of a connection, under the location code of the
// last connection, in the signed-in user's settings.
class PersonalizeServerModel {
public:
    using PersonalizeServer = ::PersonalizeServer;

    PersonalizeServerModel(PreservedPreferences preservedPreference, AppPreferences appPreference);

    // With personalised selection on, a last connection and a non-empty identifier: moves the
    // identifier's verdict to the end of its location's list with the new value. Otherwise it
    // does nothing.
    void setLiked(const std::string& identifier, bool liked) const;

    // The verdict stored for the last connection's NAS identifier under its location code;
    // false when there is none.
    bool lastConnectionLiked() const;

    PreservedPreferences preservedPreference;
    AppPreferences appPreference;
};
