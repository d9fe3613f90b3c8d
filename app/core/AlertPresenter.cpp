#include "app/core/AlertPresenter.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<AlertPresenter> installedPresenter;
} // namespace

std::shared_ptr<AlertPresenter> AlertPresenter::shared() {
    return installedPresenter.get();
}

void AlertPresenter::install(std::shared_ptr<AlertPresenter> presenter) {
    installedPresenter.install(std::move(presenter));
}
