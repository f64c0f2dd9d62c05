#pragma once
// Avatar records as the hub sends them: the avatar object with its body colours, clothes, face and
// accessories, the body colours alone, and colours as hex colour text. Every reader takes any JSON
// value and answers a malformed one with an empty result, never an exception.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/avatar.h"
#include "engine/core/value.h"

namespace orvane {

// The longest picture or accessory reference an avatar object may hold, in bytes.
inline constexpr std::size_t kMaxAvatarReferenceBytes = 200;
// The most accessories read from an avatar object.
inline constexpr std::size_t kMaxAvatarAccessories = 10;

// The keys of the body colours, in Avatar::bodyColors order.
inline constexpr std::array<std::string_view, 6> bodyColorKeys = {"head",     "torso",   "leftArm",
                                                                  "rightArm", "leftLeg", "rightLeg"};

// Empty unless the value is an object whose "bodyColors" are complete and valid. Shirt, pants and
// face of the wrong type or longer than kMaxAvatarReferenceBytes stay empty; accessories keep the
// first kMaxAvatarAccessories strings that are not too long.
std::optional<Avatar> avatarFromJson(const nlohmann::json& value);
// The six colours when every key holds hex colour text; empty when any is missing or malformed.
std::optional<std::array<Color, 6>> bodyColorsFromJson(const nlohmann::json& value);
// An object with the six keys, each as hex colour text.
nlohmann::json bodyColorsToJson(const std::array<Color, 6>& colors);

// Exactly "#RRGGBB" with hex digits of either case; alpha 1.
std::optional<Color> colorFromHex(std::string_view text);

// "#RRGGBB" in upper case from the clamped channels; alpha is dropped. Always 7 characters (a NaN
// channel counts as 0).
std::string colorToHex(const Color& color);

}  // namespace orvane
