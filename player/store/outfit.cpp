/*
 * Reads an outfit from the hub's JSON, writes the save request, changes what is worn, and keeps
 * the character page's saved and edited versions apart. Each worn piece lives in two places, its
 * id and name in the outfit and its reference in the look, so the functions that change one change
 * the other as well. For accessories the link is the position in two parallel lists. Page edits go
 * to editedOutfit, and savedOutfit moves only when a profile or a confirmed save arrives.
 */
#include "player/store/outfit.h"

#include <algorithm>
#include <cmath>

#include "engine/files/avatar.h"
#include "hub/hub_reply.h"

namespace orvane {

using nlohmann::json;

namespace {


// Must map slots the same way as slotReference, since setPicture writes through both. Face leaves
// the switch so that the function ends in a return for any value.
WornItem& slotItem(Outfit& outfit, PictureSlot slot) {
    switch (slot) {
        case PictureSlot::Shirt: return outfit.shirt;
        case PictureSlot::Pants: return outfit.pants;
        case PictureSlot::Face: break;
    }
    return outfit.face;
}

std::string& slotReference(Avatar& look, PictureSlot slot) {
    switch (slot) {
        case PictureSlot::Shirt: return look.shirt;
        case PictureSlot::Pants: return look.pants;
        case PictureSlot::Face: break;
    }
    return look.face;
}

}  // namespace

// Colours are compared in their JSON form, so float differences that a save cannot carry do not
// count as a change. Accessory order matters: ids 1, 2 differ from 2, 1.
bool Outfit::operator==(const Outfit& other) const {
    if (bodyColorsToJson(look.bodyColors) != bodyColorsToJson(other.look.bodyColors)) return false;
    if (shirt.id != other.shirt.id || pants.id != other.pants.id || face.id != other.face.id) return false;
    if (accessories.size() != other.accessories.size()) return false;
    for (std::size_t i = 0; i < accessories.size(); ++i)
        if (accessories[i].id != other.accessories[i].id) return false;
    return true;
}

// Pass a real id: an empty picture slot has id 0, so wears(0) is true while one is empty.
bool Outfit::wears(double itemId) const {
    if (shirt.id == itemId || pants.id == itemId || face.id == itemId) return true;
    return std::any_of(accessories.begin(), accessories.end(), [&](const WornItem& a) { return a.id == itemId; });
}

std::optional<PictureSlot> pictureSlotOf(std::string_view type) {
    if (type == "shirt") return PictureSlot::Shirt;
    if (type == "pants") return PictureSlot::Pants;
    if (type == "face") return PictureSlot::Face;
    return std::nullopt;
}

WornItem readWornItem(const json& value, std::string* texture) {
    WornItem item;
    // Cleared before the type check, so a null piece leaves no old reference behind.
    if (texture) texture->clear();
    if (!value.is_object()) return item;
    item.id = jsonNumber(value, "id", 0);
    item.name = jsonText(value, "name");
    if (texture) *texture = jsonText(value, "texture");
    return item;
}

// Colours are required and checked before anything else is read; a missing piece or accessory list
// just leaves that part empty.
std::optional<Outfit> readOutfit(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto colors = value.find("bodyColors");
    if (colors == value.end() || !colors->is_object()) return std::nullopt;
    const auto parsed = bodyColorsFromJson(*colors);
    if (!parsed) return std::nullopt;
    Outfit outfit;
    outfit.look.bodyColors = *parsed;
    const auto piece = [&](const char* key, WornItem& item, std::string& reference) {
        const auto it = value.find(key);
        if (it != value.end()) item = readWornItem(*it, &reference);
    };
    piece("shirt", outfit.shirt, outfit.look.shirt);
    piece("pants", outfit.pants, outfit.look.pants);
    piece("face", outfit.face, outfit.look.face);
    const auto list = value.find("accessories");
    if (list != value.end() && list->is_array()) {
        for (const json& element : *list) {
            // Counts accepted entries, so skipped non-objects do not use up one of the ten places.
            if (outfit.accessories.size() == kMaxWornAccessories) break;
            if (!element.is_object()) continue;
            outfit.accessories.push_back(readWornItem(element));
            // Added even when "model" is missing, as an empty string, because a gap would pair
            // later accessories with the wrong references.
            outfit.look.accessories.push_back(jsonText(element, "model"));
        }
    }
    return outfit;
}

json itemIdJson(double id) {
    // Ids are whole numbers well inside the range of a 64-bit integer; anything else is no id.
    if (!std::isfinite(id) || std::fabs(id) >= 9.0e15) return nullptr;
    // Casting comes after the range check because converting a double that does not fit is
    // undefined. 7.9 becomes 7, and 0.5 becomes 0 and so null.
    const auto whole = static_cast<std::int64_t>(id);
    if (whole == 0) return nullptr;
    return whole;
}

json avatarSaveBody(const Outfit& outfit) {
    // Starts as an explicit array because a default json is null, and an outfit without
    // accessories must send [].
    json accessories = json::array();
    for (const WornItem& item : outfit.accessories) accessories.push_back(itemIdJson(item.id));
    return {{"bodyColors", bodyColorsToJson(outfit.look.bodyColors)},
            {"shirt", itemIdJson(outfit.shirt.id)},
            {"pants", itemIdJson(outfit.pants.id)},
            {"face", itemIdJson(outfit.face.id)},
            {"accessories", std::move(accessories)}};
}

void setPicture(Outfit& outfit, PictureSlot slot, const WornItem& item, const std::string& texture) {
    WornItem& worn = slotItem(outfit, slot);
    std::string& reference = slotReference(outfit.look, slot);
    // Taking off clears the name and reference too, whatever name and texture were passed.
    if (item.id == 0) {
        worn = WornItem{};
        reference.clear();
        return;
    }
    worn = item;
    reference = texture;
}

namespace {

// Keeps the two accessory lists the same length, so positions always pair up.
void alignAccessories(Outfit& outfit) {
    // The item list decides the length: surplus references are cut off and missing ones are filled
    // with empty strings.
    outfit.look.accessories.resize(outfit.accessories.size());
}

}  // namespace

bool addAccessory(Outfit& outfit, const WornItem& item, const std::string& model) {
    alignAccessories(outfit);
    // Checked before making room, so adding a worn accessory to a full outfit does not drop the
    // oldest.
    if (std::any_of(outfit.accessories.begin(), outfit.accessories.end(),
                    [&](const WornItem& a) { return a.id == item.id; }))
        return false;
    // With ids 1 to 10 worn, adding 50 leaves 2 to 10 and then 50.
    while (outfit.accessories.size() >= kMaxWornAccessories) {
        outfit.accessories.erase(outfit.accessories.begin());
        outfit.look.accessories.erase(outfit.look.accessories.begin());
    }
    outfit.accessories.push_back(item);
    outfit.look.accessories.push_back(model);
    return true;
}

bool removeAccessory(Outfit& outfit, double itemId) {
    alignAccessories(outfit);
    for (std::size_t i = 0; i < outfit.accessories.size(); ++i) {
        if (outfit.accessories[i].id != itemId) continue;
        outfit.accessories.erase(outfit.accessories.begin() + static_cast<std::ptrdiff_t>(i));
        outfit.look.accessories.erase(outfit.look.accessories.begin() + static_cast<std::ptrdiff_t>(i));
        // Returns at once, as erasing has shifted the positions after i; a later duplicate of the
        // id stays.
        return true;
    }
    return false;
}

bool setAccessoryTicked(Outfit& outfit, const WornItem& item, const std::string& model, bool ticked) {
    if (!ticked) return removeAccessory(outfit, item.id);
    // Without this check addAccessory would drop the oldest accessory to make room. False can thus
    // mean full or already worn, and when unticking, not worn.
    if (outfit.accessories.size() >= kMaxWornAccessories) return false;
    return addAccessory(outfit, item, model);
}

// The size is repeated in the header's declaration. Removing a colour without lowering both would
// leave a default Color at the end.
const std::array<Color, 32> kBodyPalette = {{
    {0.98f, 0.87f, 0.77f, 1}, {0.92f, 0.82f, 0.71f, 1}, {0.87f, 0.69f, 0.53f, 1}, {0.76f, 0.56f, 0.40f, 1},
    {0.60f, 0.42f, 0.28f, 1}, {0.45f, 0.30f, 0.20f, 1}, {0.32f, 0.22f, 0.16f, 1}, {0.20f, 0.14f, 0.11f, 1},
    {0.10f, 0.11f, 0.13f, 1}, {0.23f, 0.26f, 0.31f, 1}, {0.45f, 0.48f, 0.53f, 1}, {0.75f, 0.77f, 0.80f, 1},
    {0.97f, 0.97f, 0.97f, 1}, {0.55f, 0.16f, 0.18f, 1}, {0.85f, 0.25f, 0.25f, 1}, {0.85f, 0.42f, 0.32f, 1},
    {0.95f, 0.55f, 0.25f, 1}, {0.88f, 0.62f, 0.24f, 1}, {0.96f, 0.82f, 0.30f, 1}, {0.70f, 0.80f, 0.30f, 1},
    {0.36f, 0.62f, 0.34f, 1}, {0.15f, 0.42f, 0.28f, 1}, {0.25f, 0.62f, 0.62f, 1}, {0.35f, 0.75f, 0.85f, 1},
    {0.27f, 0.56f, 0.98f, 1}, {0.18f, 0.30f, 0.62f, 1}, {0.12f, 0.16f, 0.36f, 1}, {0.48f, 0.42f, 0.80f, 1},
    {0.55f, 0.30f, 0.70f, 1}, {0.82f, 0.40f, 0.58f, 1}, {0.95f, 0.65f, 0.75f, 1}, {0.60f, 0.45f, 0.35f, 1},
}};

void AvatarPageState::setPartColor(Color color) {
    // Tested while still signed, because a negative part would turn into a huge index in the cast
    // below.
    if (selectedPart < 0 || selectedPart >= 6) return;
    color.a = 1;
    editedOutfit.look.bodyColors[static_cast<std::size_t>(selectedPart)] = color;
}

void AvatarPageState::undo() {
    editedOutfit = savedOutfit;
    saveMessage.clear();
}

void AvatarPageState::profileOutfit(const Outfit& outfit) {
    // Must run before savedOutfit is overwritten, since the old saved look tells whether there are
    // unsaved edits. If there are, the whole editedOutfit stays, not just its colours.
    if (!outfitKnown || editedOutfit.look == savedOutfit.look) editedOutfit = outfit;
    savedOutfit = outfit;
    outfitKnown = true;
}

// A failure leaves both outfits alone, so the edits can be sent again. On success both take the
// hub's version, which makes changed() false.
void AvatarPageState::saveAnswer(const std::string& error, const std::optional<Outfit>& confirmed) {
    if (!error.empty() || !confirmed) {
        saveSucceeded = false;
        saveMessage = error.empty() ? kHubAnswerNotUnderstood : error;
        return;
    }
    savedOutfit = *confirmed;
    editedOutfit = *confirmed;
    saveSucceeded = true;
    saveMessage = kSavedText;
}

void AvatarPageState::dropStaleSaved() {
    // The saveSucceeded test keeps an error text on screen while the user goes on editing.
    if (changed() && saveSucceeded) saveMessage.clear();
}

void AvatarPageState::endSession() {
    // Makes the next profileOutfit replace editedOutfit even if it holds unsaved edits from this
    // session.
    outfitKnown = false;
    saveMessage.clear();
}

}  // namespace orvane
