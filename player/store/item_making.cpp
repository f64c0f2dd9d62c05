/*
 * Turns hub answers into item and accessory lists, sends the requests that make or change an item,
 * and keeps the state of the form behind them. A make request starts in beginMake, which builds
 * the body and notes the name; postItem then uploads a picture if one is needed and posts the
 * item, and answer takes the outcome back into the form. Success and failure travel as text: an
 * empty message in an outcome means that the request worked.
 */
#include "player/store/item_making.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/text.h"
#include "hub/hub_reply.h"

namespace orvane {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {


// Casting a double outside the int32 range is undefined, so the value is limited first: 3000000000
// gives 2147483647. NaN would pass through the clamp, so it and the infinities give 0. Fractions
// are cut towards zero.
std::int32_t toInt32(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

std::string failureText(const HubResponse& response) {
    return response.error.empty() ? std::string(kHubAnswerNotUnderstood) : response.error;
}

// Writes message and unauthorized only on failure and leaves them as they were on success, so
// callers start with both at their defaults.
bool failed(const HubResponse& response, std::string& message, bool& unauthorized) {
    if (response.status >= 200 && response.status <= 299) return false;
    unauthorized = response.status == 401;
    message = failureText(response);
    return true;
}

}  // namespace

// Limits the 64-bit value before narrowing it, so 5000000000 becomes 10000 instead of wrapping,
// and -5 becomes 0.
std::int32_t clampPrice(std::int64_t price) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(price, 0, kMaxItemPrice));
}

// Multiplying first keeps the precision, and the clamp keeps the product at 850000 or less, well
// within 32 bits. A price of 25 gives 2125 / 100 = 21, and a price of 1 gives 0.
std::int32_t sellerShare(std::int32_t price) {
    return clampPrice(price) * 85 / 100;
}

std::string sellerShareText(std::int32_t price) {
    return fmt::format("You get {} of each sale (85%, held for a week); Orvane keeps the rest.",
                       formatCoins(sellerShare(price)));
}

MyItems readMyItems(const HubResponse& response) {
    MyItems result;
    if (failed(response, result.message, result.unauthorized)) return result;
    if (!response.body.is_object()) {
        result.message = kHubAnswerNotUnderstood;
        return result;
    }
    forEachEntry(response.body, "items", SIZE_MAX, [&](const json& element) {
        MyItem mine;
        if (const json* item = jsonMember(element, "item")) mine.item = readMarketItem(*item);
        mine.earned = jsonNumber(element, "earned");
        mine.removalReason = jsonText(element, "removalReason");
        result.items.push_back(std::move(mine));
        return true;
    });
    // The fallback -1 is also the value MyItems starts with, so a missing count stays distinct
    // from 0 items left.
    result.itemsLeftToday = toInt32(jsonNumber(response.body, "itemsLeftToday", -1));
    return result;
}

UploadedAccessories readUploadedAccessories(const HubResponse& response) {
    UploadedAccessories result;
    // Needed only for the call to failed: this result carries no such flag, so a 401 reaches the
    // caller as message text alone.
    bool unauthorized = false;
    if (failed(response, result.message, unauthorized)) return result;
    if (!response.body.is_object()) {
        result.message = kHubAnswerNotUnderstood;
        return result;
    }
    forEachEntry(response.body, "assets", SIZE_MAX, [&](const json& element) {
        HubAsset asset = readAsset(element);
        if (asset.removed || asset.id == 0) return false;
        result.accessories.push_back(std::move(asset));
        return true;
    });
    return result;
}

json createItemBody(std::int32_t makeType, std::string_view name, std::string_view description,
                    std::int64_t price, double accessoryId) {
    // Must come before kMakeTypeNames is indexed, which has four entries.
    if (makeType < 0 || makeType > 3) makeType = 0;
    json body = {{"type", kMakeTypeNames[makeType]},
                 {"name", std::string(name)},
                 {"description", std::string(description)},
                 {"price", clampPrice(price)}};
    // For the picture types the id is not known yet; postItem adds it after the upload.
    if (makeType == 3) body["assetId"] = itemIdJson(accessoryId);
    return body;
}

std::optional<std::string> pictureProblem(const fs::path& picture) {
    std::error_code error;
    // The overload with an error code reports a missing file without throwing. A file of exactly
    // 4194304 bytes still passes the limit below.
    const auto size = fs::file_size(picture, error);
    if (error || size == 0) return "Could not read " + picture.filename().string();
    if (size > kMaxPictureBytes) return std::string("Images are limited to 4 MB");
    return std::nullopt;
}

ItemOutcome postItem(const HubClient& client, const std::optional<fs::path>& picture, const std::string& name,
                     json body, bool accessory) {
    ItemOutcome outcome;
    if (!accessory) {
        if (!picture) {
            outcome.message = "Choose a picture first";
            return outcome;
        }
        if (auto problem = pictureProblem(*picture)) {
            outcome.message = *problem;
            return outcome;
        }
        std::ifstream in(*picture, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file may have changed since its size was read.
        if (!in.good() && !in.eof()) bytes.clear();
        if (bytes.empty()) {
            outcome.message = "Could not read " + picture->filename().string();
            return outcome;
        }
        // Checked again on the bytes actually read, since the file may have grown after
        // pictureProblem measured it.
        if (bytes.size() > kMaxPictureBytes) {
            outcome.message = "Images are limited to 4 MB";
            return outcome;
        }
        const HubResponse upload = client.postBytes("/api/assets?type=image&name=" + urlEncode(name), bytes);
        // A failed upload ends here, so no item is posted without its picture.
        if (failed(upload, outcome.message, outcome.unauthorized)) return outcome;
        const double id = jsonId(upload.body, "id");
        if (id == 0) {
            outcome.message = kHubAnswerNotUnderstood;
            return outcome;
        }
        body["assetId"] = itemIdJson(id);
    }
    const HubResponse made = client.post("/api/items", body);
    // The return value is not needed: on failure the call fills the outcome, and on success the
    // message stays empty.
    failed(made, outcome.message, outcome.unauthorized);
    return outcome;
}

ItemOutcome patchItem(const HubClient& client, double itemId, const json& changes) {
    ItemOutcome outcome;
    // The id is a double; this format writes it without a decimal point or exponent, so 12 gives
    // /api/items/12.
    const HubResponse changed = client.patch(fmt::format("/api/items/{:.0f}", itemId), changes);
    failed(changed, outcome.message, outcome.unauthorized);
    return outcome;
}

bool SellState::canSend() const {
    if (makingName || makeName.empty()) return false;
    return makeType == 3 ? makeAccessoryId != 0 : makePicture.has_value();
}

// The entered fields stay, so a form that is closed and opened again still shows them.
void SellState::toggleForm() {
    creating = !creating;
    sellMessage.clear();
}

void SellState::chooseAccessory(const UploadedAccessory& accessory) {
    makeAccessoryId = accessory.id;
    if (makeName.empty()) makeName = cutUtf8(accessory.name, 50);
}

std::optional<json> SellState::beginMake() {
    if (makingName) return std::nullopt;
    const bool accessory = makeType == 3;
    if (accessory ? makeAccessoryId == 0 : !makePicture) return std::nullopt;
    json body = createItemBody(makeType, makeName, makeDescription, makePrice, makeAccessoryId);
    sellMessage = accessory ? "Putting it on sale…" : "Uploading the picture…";
    sellMessageIsError = false;
    // A copy, because makeName may be edited while the request runs. It also blocks a second make
    // until answer clears it, so each body returned here needs a call to answer.
    makingName = makeName;
    return body;
}

void SellState::beginChange() {
    sellMessage.clear();
}

bool SellState::answer(const ItemOutcome& outcome, bool& newItem) {
    const std::optional<std::string> made = std::move(makingName);
    // Moving from an optional leaves it holding a value, so without the reset canSend and
    // beginMake would go on refusing.
    makingName.reset();
    newItem = false;
    sellMessageIsError = !outcome.message.empty();
    if (sellMessageIsError) {
        sellMessage = outcome.message;
        // The form's fields are left alone on failure, so the user can try again with the same
        // entries.
        return false;
    }
    if (made) {
        // A make request reports its item even when the form was closed while it ran; the form's
        // fields then belong to the item that is on sale now, so they are cleared either way.
        sellMessage = fmt::format("{} is in the Marketplace.", *made);
        creating = false;
        makeName.clear();
        makeDescription.clear();
        makePicture.reset();
        makeAccessoryId = 0;
        newItem = true;
    } else {
        sellMessage = "Saved.";
    }
    return true;
}

}  // namespace orvane
