// Packages arrive from the network: any bytes must give entries or a message, never a crash. Each
// input is read twice: as a whole package, and as a payload wrapped in a valid header and zlib stream
// so that the entry parser is reached past the stream's checksum.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

#include "engine/files/package.h"

namespace {

const orvane::PackageLimits kLimits{2000, 104857600};

void check(std::string_view bytes) {
    std::string error;
    auto entries = orvane::readPackage(bytes, error, kLimits);
    if (!entries) {
        if (error.empty()) __builtin_trap();
        return;
    }
    for (const auto& e : *entries) {
        if (!orvane::isAllowedGameFileName(e.name)) __builtin_trap();
    }
    // What was read packs again into a package that reads the same.
    auto reread = orvane::readPackage(orvane::writePackage(*entries), error, kLimits);
    if (!reread || reread->size() != entries->size()) __builtin_trap();
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if ((*reread)[i].name != (*entries)[i].name || (*reread)[i].bytes != (*entries)[i].bytes) __builtin_trap();
    }
}

std::string wrapPayload(std::string_view payload) {
    std::string out = "OPKG";
    const std::uint64_t fields[2] = {1, payload.size()};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((fields[0] >> (8 * i)) & 0xFF));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((fields[1] >> (8 * i)) & 0xFF));
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    out.resize(16 + size);
    compress2(reinterpret_cast<Bytef*>(out.data() + 16), &size, reinterpret_cast<const Bytef*>(payload.data()),
              static_cast<uLong>(payload.size()), 1);
    out.resize(16 + size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    check(wrapPayload(bytes));
    return 0;
}
