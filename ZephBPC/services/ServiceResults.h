#pragma once

#include "ZephBPC/records/ZephException.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

// The response closures of the queries: a list of core models (or one), and the error.
template <class M>
using ModelsResponse =
    std::function<void(std::optional<std::vector<std::shared_ptr<M>>>, ZephExceptionPtr)>;
template <class M> using ModelResponse = std::function<void(std::shared_ptr<M>, ZephExceptionPtr)>;

// The completion adapters between a repository's answer and a query's response.
class ServiceResults {
public:
    // ZephException 7301 "Get inventory failed", holding the repository's error when there is
    // one.
    static ZephExceptionPtr notFound(const BaseExceptionPtr& error = nullptr);

    // The result unchanged (nothing and empty lists too), or after an error no result and 7301
    // holding it. The response is called once, on the calling thread.
    template <class R>
    static void forward(R result, const BaseExceptionPtr& error,
                        const std::function<void(R, ZephExceptionPtr)>& response) {
        if (error)
            response(R{}, notFound(error));
        else
            response(std::move(result), nullptr);
    }
};

} // namespace zephbpc
