// Accessory files come from the hub: any text must give a model or a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/accessory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto model = orvane::readAccessory(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!model) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (model->parts.empty() || model->parts.size() > 50) __builtin_trap();
    // A model that was read writes to a file that reads back to the same text.
    const std::string text = orvane::writeAccessory(*model);
    auto again = orvane::readAccessory(text, error);
    if (!again || again->parts.size() != model->parts.size() || orvane::writeAccessory(*again) != text) {
        __builtin_trap();
    }
    return 0;
}
