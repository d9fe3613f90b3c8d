#pragma once

#include "platform/objectstore/Result.h"

#include <optional>
#include <string>
#include <string_view>

// The project settings of the cloud document database, shipped inside the application as the
// resource "CloudService-Info.json": {"host_url": "https://cloud.example.com", "project_id":
// "velmora"}. The host URL is an http or https base address without a trailing "/"; the project
// id is one path segment.
struct CloudConfiguration {
    std::string hostURL;
    std::string projectID;

    // The bundled settings, the host taken from the bundle's "Cloud Host URL" when it has one;
    // nothing (with a printed line) when the resource is missing or malformed.
    static std::optional<CloudConfiguration> fromBundle();
    static platform::objectstore::Result<CloudConfiguration> decode(std::string_view text);

    // The base address of the project's routes: host URL + "/v1/projects/" + project id.
    std::string projectURL() const;
};
