// Avatar objects, body colours and club lists come from the hub and from other players' join
// tokens: any bytes, read as JSON and as club text, must give a record or nothing, never an
// exception or a crash, and whatever is kept must keep the readers' limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/player.h"
#include "engine/files/avatar.h"
#include "engine/files/clubs.h"

namespace {

using namespace orvane;

void checkClubs(const std::vector<ClubMembership>& clubs) {
    if (clubs.size() > kMaxClubs) __builtin_trap();
    for (const ClubMembership& club : clubs) {
        const auto role = static_cast<std::int32_t>(club.role);
        if (!(club.clubId > 0) || role < 1 || role > 3) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (const auto avatar = avatarFromJson(j)) {
        if (avatar->accessories.size() > kMaxAvatarAccessories) __builtin_trap();
        for (const std::string& reference : avatar->accessories) {
            if (reference.size() > kMaxAvatarReferenceBytes) __builtin_trap();
        }
        for (const std::string* field : {&avatar->shirt, &avatar->pants, &avatar->face}) {
            if (field->size() > kMaxAvatarReferenceBytes) __builtin_trap();
        }
        // Colours read from hex text write back as the same colours.
        if (bodyColorsFromJson(bodyColorsToJson(avatar->bodyColors)) != avatar->bodyColors) __builtin_trap();
    }
    if (j.is_object()) (void)bodyColorsFromJson(j);
    checkClubs(clubsFromJson(j));

    const std::vector<ClubMembership> clubs = parseClubsText(text);
    checkClubs(clubs);
    checkClubs(parseClubsText(formatClubsText(clubs)));

    if (const auto color = colorFromHex(text)) {
        if (colorFromHex(colorToHex(*color)) != color) __builtin_trap();
    }
    return 0;
}
