#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/SmartConnectRepositoryProtocol.h"

namespace zephbpc {

// The double of an interface without operations.
class SmartConnectRepositoryMock : public RepositoryMock, public SmartConnectRepositoryProtocol {};

} // namespace zephbpc
