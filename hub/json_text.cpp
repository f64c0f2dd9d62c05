/*
 * Wraps the JSON library's parser and writer so that bad text gives an empty result instead of an
 * exception.
 */
#include "hub/json_text.h"

namespace orvane {

std::optional<nlohmann::json> parseJsonText(std::string_view text) {
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t watchDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t,
                                                                    nlohmann::json&) {
        if (depth > kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
    };
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watchDepth, false);
    // Returning false from the callback only discards values, which can leave a valid-looking
    // result with parts missing, so the flag must be tested too.
    if (tooDeep || value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<std::string> compactJsonText(const nlohmann::json& value) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace orvane
