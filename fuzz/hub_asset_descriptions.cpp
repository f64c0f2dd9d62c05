// The hub's descriptions of uploaded assets and the asset references of games are outside input:
// any bytes must give a cache file name of the one allowed form or a failure phrase, never a crash
// or a name that could leave the cache folder. The first two bytes pick the status, the third the kind;
// the rest is the description's body, and also a reference.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <httplib.h>

#include "hub/asset_source.h"
#include "hub/hub_client.h"

namespace {

bool isCacheName(const orvane::HubAssetDescription& described) {
    if (described.hash.size() != 64) return false;
    for (const char c : described.hash) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    for (const std::string_view extension : {"png", "wav", "mp3", "flac", "json"}) {
        if (described.extension == extension) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    auto response = std::make_unique<httplib::Response>();
    response->status = 100 + (data[0] | (data[1] << 8)) % 500;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    response->body.assign(rest);
    const orvane::HubResponse answer =
        orvane::toHubResponse(httplib::Result(std::move(response), httplib::Error::Success));
    const auto kind = static_cast<orvane::AssetKind>(data[2] % 3);

    const orvane::HubAssetDescription described = orvane::readHubAssetDescription(answer, kind);
    if (!described.error.empty()) {
        if (!described.hash.empty() || !described.extension.empty()) __builtin_trap();
    } else if (!isCacheName(described) || answer.status < 200 || answer.status > 299) {
        __builtin_trap();
    }

    // A reference that names a hub asset names it again when written back in either form.
    if (const auto id = orvane::parseHubAssetId(rest)) {
        if (*id == 0 || orvane::parseHubAssetId(fmt::format("asset://{}", *id)) != id ||
            orvane::parseHubAssetId(fmt::format("{}", *id)) != id) {
            __builtin_trap();
        }
    }
    return 0;
}
