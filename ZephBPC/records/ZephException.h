#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/records/BaseException.h"

namespace zephbpc {

// The error every completion of the library hands its caller. Its message always comes from
// the code table; a server's or the core framework's own text travels in an inner
// BaseException.
class ZEPHBPC_EXPORT ZephException : public BaseException {
public:
    ZephException(std::int64_t errorCode, std::string errorDomain, InnerException exception = {});
    ~ZephException() override;
};

using ZephExceptionPtr = std::shared_ptr<ZephException>;

} // namespace zephbpc
