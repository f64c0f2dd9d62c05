#pragma once
// The signed-in user's outfit: the look the renderer draws and the marketplace items behind its
// pictures and accessories, read from and written to the hub's JSON, and the rules that put items
// on and take them off. Everything here is a pure function of its inputs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/hub_reply.h"

#include "engine/core/avatar.h"

namespace orvane {

inline constexpr std::size_t kMaxWornAccessories = 10;

// One marketplace item worn by the user; id 0 means none.
struct WornItem {
    double id = 0;
    std::string name;
};

struct Outfit {
    Avatar look;
    WornItem shirt;
    WornItem pants;
    WornItem face;
    // In the order of look.accessories; at most kMaxWornAccessories.
    std::vector<WornItem> accessories;

    // Same body colours at #RRGGBB precision and the same item ids in the same places; names and
    // picture references are not compared.
    bool operator==(const Outfit& other) const;
    bool wears(double itemId) const;
};

// The three picture slots of an outfit.
enum class PictureSlot : std::int32_t { Shirt = 0, Pants = 1, Face = 2 };

// The slot an item type ("shirt", "pants", "face") fills; nothing for accessories and unknown types.
std::optional<PictureSlot> pictureSlotOf(std::string_view type);

// The hub's outfit JSON; nothing without a "bodyColors" object of six valid colours. Pieces of the
// wrong type read as none; accessories after the tenth are ignored.
std::optional<Outfit> readOutfit(const nlohmann::json& value);
// "id" and "name" of an item object; nothing read from anything else. texture, when given, gets the
// element's "texture" string (else it is emptied).
WornItem readWornItem(const nlohmann::json& value, std::string* texture = nullptr);
// The id as a JSON integer of its truncated value; null for 0 (and for values that are no id).
nlohmann::json itemIdJson(double id);
// The body of the avatar save request.
nlohmann::json avatarSaveBody(const Outfit& outfit);

// Puts a picture item into its slot (id 0 takes the slot's item off and empties the reference).
void setPicture(Outfit& outfit, PictureSlot slot, const WornItem& item, const std::string& texture);
// Appends an accessory that is not worn yet; when kMaxWornAccessories are worn the oldest goes
// first. False when it was worn already.
bool addAccessory(Outfit& outfit, const WornItem& item, const std::string& model);
// Removes the first worn accessory with the id and the reference at the same position.
bool removeAccessory(Outfit& outfit, double itemId);

// The wardrobe's accessory tick box: ticking appends (refused while kMaxWornAccessories are worn,
// as the box is disabled then), unticking removes.
bool setAccessoryTicked(Outfit& outfit, const WornItem& item, const std::string& model, bool ticked);

// The body parts as the character page lists them, in Avatar::bodyColors order.
inline constexpr std::array<const char*, 6> kBodyPartNames = {"Head",     "Torso",     "Left arm",
                                                              "Right arm", "Left leg", "Right leg"};
// The 32 colours of the character page's palette.
extern const std::array<Color, 32> kBodyPalette;

// The character page's outfit state and the answers that change it.
struct AvatarPageState {
    Outfit savedOutfit;
    Outfit editedOutfit;
    bool outfitKnown = false;
    std::int32_t selectedPart = 1;
    std::string saveMessage;
    bool saveSucceeded = false;

    bool changed() const { return !(editedOutfit == savedOutfit); }
    // Sets the selected part's colour (alpha 1); out-of-range parts change nothing.
    void setPartColor(Color color);
    void undo();
    // The outfit of a profile answer: unsaved colour changes survive.
    void profileOutfit(const Outfit& outfit);
    // The answer of a save: an error text, or the confirmed outfit (nothing when unreadable).
    void saveAnswer(const std::string& error, const std::optional<Outfit>& confirmed);
    // After a change, a "Saved." text goes away.
    void dropStaleSaved();
    void endSession();
};

inline constexpr const char* kSavedText = "Saved. You look like this in every game you join.";

}  // namespace orvane
