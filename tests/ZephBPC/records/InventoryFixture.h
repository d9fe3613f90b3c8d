#pragma once

#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"

#include <memory>

// A small inventory with active and inactive records of every kind, links without a protocol,
// protocols that switch to each other, and entities listed in several groupings:
//
//   countries  DE (data centre 7, city 101; links UDP/dns1, TCP/dns1), FR (8; TCP/dns1),
//              IT inactive (UDP/dns1), SG virtual (9; UDP/dns2), NL (a link without protocol)
//   cities     101 Berlin DE (7; UDP/dns1, UDP/dns2), 201 Paris FR (8; TCP/dns1),
//              301 Singapore SG, 102 Munich DE inactive (TCP/dns1)
//   channels   1 (UDP/dns1), 2 (TCP/dns1), 4 (UDP/dns2), 3 inactive
//   protocols  UDP <-> TCP switch to each other, IKEV inactive; dns 1, 2 (inactive)
//   purposes   6 (DE, FR; UDP/dns1, UDP/dns2), 7 inactive
//   packages   basic: UDP; channels 1 2; DE FR IT; cities 101 201; purpose 6
//              pro:   UDP TCP; channels 2 4; FR SG DE; cities 201 301 101
//              old:   inactive
//   groups     g1: TCP; channels 4 2 1; SG DE FR; packages basic pro; cities 301 101 201;
//                  purpose 6
//              g2: packages pro;  g0: inactive
//
// Every list is stored in the order written here, so the database's order and the mock
// inventory's order agree.
class InventoryTest : public DatabaseTest {
public:
    // The root record of the inventory, its graph built of shared records.
    static std::shared_ptr<zephbpc::RepositoryLocalDataModel> inventory();

    // Stores the inventory and gives the doubles the same inventory as core models.
    void SetUp() override;
    // Breaks the protocols' switch cycle so the inventory is freed.
    void TearDown() override;

    std::shared_ptr<zephbpc::RepositoryLocalDataModel> root;
};
