#pragma once

#include <chrono>
#include <string>

// The identifier of a new connection attempt: the moment in seconds since 1 January 2001 UTC,
// as the shortest decimal text that reads back as the same double.
std::string
makeConnectionId(std::chrono::system_clock::time_point moment = std::chrono::system_clock::now());
