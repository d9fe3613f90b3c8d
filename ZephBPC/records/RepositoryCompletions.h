#pragma once

#include "ZephBPC/records/BaseException.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

// Core models answered by a read: the list (present on success) or the error.
template <class M>
using CoreModelsCompletion =
    std::function<void(std::optional<std::vector<std::shared_ptr<M>>>, BaseExceptionPtr)>;
// One core model answered by a read (nullptr when none matched), or the error.
template <class M>
using CoreModelCompletion = std::function<void(std::shared_ptr<M>, BaseExceptionPtr)>;
// Records made from core models: the list (present on success) or the error.
template <class R>
using RecordsCompletion =
    std::function<void(std::optional<std::vector<std::shared_ptr<R>>>, BaseExceptionPtr)>;
using ExceptionCompletion = std::function<void(BaseExceptionPtr)>;

} // namespace zephbpc
