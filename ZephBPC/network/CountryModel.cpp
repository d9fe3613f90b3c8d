/*
 * Decodes and encodes a country: the shared wire coding handles the plain fields, then is_virtual
 * is set by hand, since it arrives as an integer but is held as a Boolean.
 */
#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/network/WireModelCoding.h"

namespace zephbpc {

std::shared_ptr<CountryModel> CountryModel::fromJson(const nlohmann::json& json) {
    auto model = wire::decodeModel<CountryModel>(json);
    const auto isVirtual = platform::json::optInt64(json, "is_virtual");
    model->is_virtual = !isVirtual || *isVirtual != 0;
    return model;
}

nlohmann::json CountryModel::toJson() const {
    auto json = wire::encodeModel(*this);
    if (is_virtual)
        json["is_virtual"] = *is_virtual;
    return json;
}

} // namespace zephbpc
