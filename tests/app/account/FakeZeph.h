#pragma once

#include "tests/app/connection/FakeZephControl.h"

namespace accounttest {

// The VPN facade as a recorder whose engine status the test sets.
using FakeZeph = FakeZephControl;

} // namespace accounttest
