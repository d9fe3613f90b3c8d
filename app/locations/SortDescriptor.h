#pragma once

#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"

#include <string>
#include <vector>

// One key of an ordering of location rows: a field reached by name (ZephBPC::Server::value) and
// its direction. A list of them orders by the first key, then the next for rows equal in it.
struct SortDescriptor {
    std::string key;
    bool ascending = true;
    friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};

using SortDescriptors = std::vector<SortDescriptor>;

// Three-way comparison of two rows by the descriptors. Texts compare without regard to case and
// diacritics first (so "Åland" sorts beside "Aland"), then exactly; integers and flags by value
// (false before true). A row that lacks a key sorts before one that has it.
int compareServers(const ZephBPC::Server& a, const ZephBPC::Server& b,
                   const SortDescriptors& descriptors);

// Orders the rows in place by the descriptors; rows that compare equal keep their order.
void arrangeServers(ZephBPC::Servers& servers, const SortDescriptors& descriptors);
