/*
 * Each frame draw() first applies a finished request through poll(), then looks for a stored
 * session while none is held, asks for the first page when the tab has not been loaded, and lays
 * out the panel from the members. Requests leave through load() and upload(), which copy all they
 * need into a call and pass it to start(). The task bodies fetchPage() and sendUpload() are static
 * and return an Outcome, so a running request never touches the panel's members. Back in poll(),
 * the outcome is checked against the current token and tab before it changes the list.
 */
#include "render/ui/asset_browser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>
#include <imgui.h>

#include "render/image_cache.h"
#include "render/ui/palette.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSignedOut = "Signed out: sign in again";
constexpr const char* kUnreadableList = "The hub sent an asset list that cannot be read";
constexpr const char* kUnreadableUpload = "The hub's answer to the upload cannot be read";

// Whether a member, when present, is of the boolean type the hub promises.
bool booleanOrMissing(const nlohmann::json& object, const char* key) {
    // A missing key passes. A present value of another type, such as the string "true" or the
    // number 1, fails, so callers can refuse it before reading it.
    const nlohmann::json* member = jsonMember(object, key);
    return !member || member->is_boolean();
}

void setClipboard(const std::string& text) { ImGui::SetClipboardText(text.c_str()); }

}  // namespace

bool assetNameMatches(std::string_view name, std::string_view filter) { return containsIgnoringCase(name, filter); }

// Built from the session at the moment of the call, so a request keeps the address and token it
// started with even if the session changes while it runs.
HubClient AssetBrowser::client() const {
    HubClient hub(session ? session->url : defaultHubAddress());
    if (session) hub.authorization = "Bearer " + session->token;
    return hub;
}

// Type and page are echoed in the outcome so that poll() can tell which tab and which page the
// answer belongs to. Every failure returns with assets unset, which leaves the list on screen as
// it was.
AssetBrowser::Outcome AssetBrowser::fetchPage(const HubClient& client, const std::string& type, std::int32_t page) {
    Outcome outcome;
    outcome.type = type;
    outcome.page = page;
    outcome.uploadsLeftToday = -1;
    const HubResponse response = client.get(fmt::format("/api/me/assets?type={}&page={}", type, page));
    // Tested before the general failure, because only signedOut makes poll() drop the session; a
    // plain error would keep the dead token in use.
    if (response.status == 401) {
        outcome.signedOut = true;
        outcome.error = kSignedOut;
        return outcome;
    }
    if (!isSuccess(response)) {
        outcome.error = response.error;
        return outcome;
    }
    const nlohmann::json& body = response.body;
    if (!body.is_object() || !booleanOrMissing(body, "more")) {
        outcome.error = kUnreadableList;
        return outcome;
    }
    std::vector<Asset> list;
    // A page longer than any the hub sends is cut rather than trusted. An entry that names no
    // asset, or whose removal flag is not a boolean, is left out: a removed asset never shows as
    // one in use.
    forEachEntry(body, "assets", kMaxAssetsPerPage, [&](const nlohmann::json& element) {
        if (!booleanOrMissing(element, "removed")) return false;
        Asset asset = readAsset(element);
        if (asset.id == 0) return false;
        list.push_back(std::move(asset));
        return true;
    });
    // An empty page still sets assets. That sets it apart from a failure: an empty page 1 clears
    // the list, while an error does not.
    outcome.assets = std::move(list);
    outcome.more = jsonBool(body, "more");
    // Anything below -1 becomes -1, the one value that stands for an unknown count.
    outcome.uploadsLeftToday = std::max(jsonCount(body, "uploadsLeftToday"), -1);
    return outcome;
}

AssetBrowser::Outcome AssetBrowser::sendUpload(const HubClient& client, const std::string& type, const std::string& name,
                                               const fs::path& file) {
    Outcome outcome;
    outcome.type = type;
    const std::string fileName = file.filename().string();
    std::error_code ec;
    // The error_code overloads report a missing or unreadable path through ec instead of throwing.
    // When file_size fails it returns the largest uintmax_t, so ec has to be tested before the
    // size limit, or the user would be told that the file is too large.
    const bool regular = fs::is_regular_file(file, ec);
    const std::uintmax_t size = regular ? fs::file_size(file, ec) : 0;
    if (!regular || ec || size == 0) {
        outcome.error = "Could not read " + fileName;
        return outcome;
    }
    // The limit is checked before anything is read or sent.
    if (size > kMaxUploadBytes) {
        outcome.error = "Uploads are limited to 20 MB";
        return outcome;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Exactly the measured number of bytes must arrive. A file that shrank after it was measured
    // fails here instead of being sent with zero bytes at its end.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        outcome.error = "Could not read " + fileName;
        return outcome;
    }
    // The name comes from a file name and may hold spaces or "&", so it is encoded to stay one
    // query value.
    const HubResponse response = client.postBytes(fmt::format("/api/assets?type={}&name={}", type, urlEncode(name)), bytes);
    if (response.status == 401) {
        outcome.signedOut = true;
        outcome.error = kSignedOut;
    } else if (isSuccess(response)) {
        if (!response.body.is_object() || !booleanOrMissing(response.body, "removed")) {
            outcome.error = kUnreadableUpload;
        } else {
            outcome.uploaded = readAsset(response.body);
        }
    } else {
        outcome.error = response.error;
    }
    return outcome;
}

void AssetBrowser::load(bool fresh) {
    const HubClient hub = client();
    // The page member moves only when poll() applies an answer. With page 2 listed, "Show more"
    // asks for page 3; if that fails, page is still 2 and the next try asks for 3 again.
    const std::int32_t wanted = fresh ? 1 : page + 1;
    busyText = "Loading...";
    error.clear();
    taskToken = session ? session->token : std::string();
    // The type is copied because the user may switch tabs while the task runs.
    start([hub, t = type, wanted] { return fetchPage(hub, t, wanted); });
}

void AssetBrowser::start(std::function<Outcome()> call) {
    task = tasks_.start<Outcome>(std::move(call));
    // A task that is not busy straight after the start is taken as one that could not begin.
    // busyText is then cleared here, since that otherwise happens in poll() when an outcome
    // arrives.
    if (!task.busy()) {
        busyText.clear();
        error = "Could not start talking to the hub. Try again.";
    }
}

void AssetBrowser::upload(const fs::path& file) {
    const HubClient hub = client();
    // The name without its extension; a name that is only an extension (".png") leaves nothing.
    std::string name = file.filename().string();
    // Only the last extension goes: "photo.v2.png" becomes "photo.v2".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    // Cutting after the extension is removed keeps the extension from using up part of the limit,
    // and doing it before the empty test lets one fallback cover both steps.
    name = cutUtf8(name, 100);
    if (name.empty()) name = "Untitled";
    busyText = fmt::format("Uploading {}... the hub checks it first", name);
    error.clear();
    notice.clear();
    taskToken = session ? session->token : std::string();
    // Only the path is captured. The file is opened and read inside the task, so a large one does
    // not hold up drawing.
    start([hub, t = type, name, file] { return sendUpload(hub, t, name, file); });
}

// A running task is not stopped; poll() discards its answer as long as the token it was started
// with is not the current one. Setting lastSessionCheck to -1 lets the next draw() read the stored
// session at once instead of waiting out the second, and clearing loaded makes it request page 1
// again.
void AssetBrowser::reset() {
    session.reset();
    lastSessionCheck = -1;
    assets.clear();
    loaded = false;
    selectedId = 0;
    error.clear();
    notice.clear();
    uploadsLeftToday = -1;
}

void AssetBrowser::poll() {
    // Taking the outcome removes it from the task, so each one is applied once; on frames without
    // a finished task nothing changes.
    std::optional<Outcome> taken = tasks_.take(task);
    if (!taken) return;
    Outcome outcome = std::move(*taken);
    busyText.clear();
    // An answer to a session that has since been reset or replaced (the user signed out, perhaps in
    // as someone else) belongs to nobody on screen: a 401 for the old token must not sign out the
    // new session, and an old list or upload must not show under it.
    const std::string current = session ? session->token : std::string();
    if (taskToken != current) {
        // The 401 still proves the old token dead, so that token is forgotten while the current
        // session stays. A request sent without a session has an empty token and nothing to
        // forget.
        if (outcome.signedOut && !taskToken.empty()) forgetHubSession(taskToken);
        return;
    }
    // Assigned on success too, where the empty string clears an earlier message.
    error = outcome.error;
    if (outcome.signedOut) {
        if (session) {
            // Must come before the reset, which destroys the token being passed.
            forgetHubSession(session->token);
            session.reset();
        }
        assets.clear();
        loaded = false;
        uploadsLeftToday = -1;
        return;
    }
    // Uploads and failures carry -1, which must not wipe out a count already known.
    if (outcome.uploadsLeftToday >= 0) uploadsLeftToday = outcome.uploadsLeftToday;
    // An answer for a tab the user has left is dropped. selectTab() cleared loaded, so draw()
    // requests the new tab's list once this task is out of the way.
    if (outcome.assets && outcome.type == type) {
        if (outcome.page == 1) assets.clear();
        // An upload put at the front shifts the hub's pages by one: the next page then repeats what
        // is already listed, which is shown once.
        std::unordered_set<std::uint64_t> listed;
        // For example, with 9, 8 and 7 listed, a next page holding 7 and 6 adds only 6. Ids go
        // into the set as they are added, so a repeat within the page is skipped as well.
        for (const Asset& a : assets) listed.insert(a.id);
        for (Asset& a : *outcome.assets) {
            if (a.id != 0 && !listed.insert(a.id).second) continue;
            assets.push_back(std::move(a));
        }
        page = outcome.page;
        more = outcome.more;
    }
    if (outcome.uploaded) {
        const Asset& asset = *outcome.uploaded;
        // sendUpload() reads no count from the answer, so the known one is lowered here until the
        // next list brings a new one. The test keeps -1 (unknown) and 0 unchanged.
        if (uploadsLeftToday > 0) --uploadsLeftToday;
        // The new asset joins the list only if its tab is still open, but its reference is copied
        // and announced either way.
        if (asset.type == type) assets.insert(assets.begin(), asset);
        selectedId = asset.id;
        setClipboard(asset.reference);
        notice = fmt::format("Uploaded {} as {} (copied)", asset.name, asset.reference);
    }
}

// The pointers lead into assets and hold only until that vector changes, so the result is built
// anew for each drawing and not kept. strnlen bounds the read to the buffer.
std::vector<const AssetBrowser::Asset*> AssetBrowser::shownAssets() const {
    std::vector<const Asset*> out;
    for (const Asset& a : assets) {
        if (assetNameMatches(a.name, std::string_view(filter, strnlen(filter, sizeof filter)))) out.push_back(&a);
    }
    return out;
}

// Returns null when the selected asset is no longer listed, for instance after a refresh. Zero
// serves as "nothing selected", since fetchPage() drops entries with that id.
const AssetBrowser::Asset* AssetBrowser::selectedAsset() const {
    for (const Asset& a : assets) {
        if (a.id == selectedId) return &a;
    }
    return nullptr;
}

void AssetBrowser::selectTab(const std::string& newType) {
    // draw() calls this every frame for the open tab; without this return the list would be
    // emptied and requested again each time.
    if (newType == type) return;
    type = newType;
    assets.clear();
    selectedId = 0;
    loaded = false;
}

void AssetBrowser::assetMenu(const Asset& asset) {
    // The popup attaches to the item submitted just before, so callers must call this right after
    // their Selectable and inside the asset's PushID, which keeps the shared "##menu" label
    // distinct for each asset.
    if (ImGui::BeginPopupContextItem("##menu")) {
        selectedId = asset.id;
        if (ImGui::MenuItem("Copy ID")) setClipboard(asset.reference);
        ImGui::EndPopup();
    }
}

void AssetBrowser::drawTiles(ImageCache* images) {
    const float font = ImGui::GetFontSize();
    const float s = 6.5f * font;
    const ImVec2 tile(s, s + 1.3f * font);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // n tiles have only n - 1 gaps, so one spacing is added to the width before dividing. With
    // tiles of 104, spacing 8 and width 440, (440 + 8) / 112 gives 4 columns. The minimum of 1
    // keeps a narrow panel from causing a modulo by zero below.
    const int columns = std::max(1, static_cast<int>((ImGui::GetContentRegionAvail().x + spacing) / (s + spacing)));
    const float margin = 0.3f * font;
    int shown = 0;
    for (const Asset* asset : shownAssets()) {
        if (shown % columns != 0) ImGui::SameLine();
        ++shown;
        ImGui::PushID(static_cast<int>(static_cast<std::uint32_t>(asset->id)));
        // Saved before the Selectable moves the cursor; the picture and name are then painted over
        // that item at this position, which leaves the whole tile clickable.
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        if (ImGui::Selectable("##tile", asset->id == selectedId, 0, tile)) selectedId = asset->id;
        assetMenu(*asset);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s\n%s · %dx%d", asset->name.c_str(), asset->reference.c_str(), asset->width,
                              asset->height);
        }
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 a(corner.x + margin, corner.y + margin);
        const ImVec2 b(corner.x + s - margin, corner.y + s - margin);
        void* texture = images && !asset->removed ? images->imguiTexture(asset->reference) : nullptr;
        if (texture && asset->width > 0 && asset->height > 0) {
            const float side = b.x - a.x;
            // The longer side fills the square and the other is centred. In a square of 118, a
            // 236x118 picture gets scale 0.5, is drawn at 118x59 and starts 29.5 below the top.
            const float scale = side / static_cast<float>(std::max(asset->width, asset->height));
            const ImVec2 size(static_cast<float>(asset->width) * scale, static_cast<float>(asset->height) * scale);
            const ImVec2 at(a.x + (side - size.x) / 2, a.y + (side - size.y) / 2);
            list->AddImage(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(texture))), at,
                           ImVec2(at.x + size.x, at.y + size.y));
        } else {
            list->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_FrameBg));
            const char* text = asset->removed ? "Removed" : "...";
            const ImVec2 size = ImGui::CalcTextSize(text);
            list->AddText(ImVec2(a.x + (b.x - a.x - size.x) / 2, a.y + (b.y - a.y - size.y) / 2),
                          ImGui::GetColorU32(asset->removed ? errorColor : mutedColor), text);
        }
        // The name stays on one line and is cut off at the tile's edge by this rectangle, so a
        // long one cannot run into the next tile.
        const ImVec4 clip(corner.x + margin, corner.y + s, corner.x + s - margin, corner.y + s + 1.3f * font);
        list->AddText(nullptr, 0, ImVec2(clip.x, clip.y), ImGui::GetColorU32(ImGuiCol_Text), asset->name.data(),
                      asset->name.data() + asset->name.size(), 0, &clip);
        ImGui::PopID();
    }
}

void AssetBrowser::drawTable() {
    if (!ImGui::BeginTable("##sounds", 3, ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 3);
    ImGui::TableSetupColumn(type == "model" ? "Kind" : "Length", ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableSetupColumn("ID", ImGuiTableColumnFlags_WidthStretch, 1.5f);
    ImGui::TableHeadersRow();
    // Collected once, before the clipper runs, because the clipper needs the row count in advance
    // and then picks rows by index. Only the visible rows are submitted, however long the list is.
    const std::vector<const Asset*> rows = shownAssets();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const Asset& asset = *rows[static_cast<std::size_t>(row)];
            ImGui::PushID(static_cast<int>(static_cast<std::uint32_t>(asset.id)));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // The name is drawn as plain text: "##" in a name must not act as a label marker.
            if (ImGui::Selectable("##row", asset.id == selectedId, ImGuiSelectableFlags_SpanAllColumns)) {
                selectedId = asset.id;
            }
            assetMenu(asset);
            // No gap, so the name starts at the row's left edge, on top of the empty-labelled
            // Selectable.
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(asset.name.c_str());
            ImGui::TableNextColumn();
            if (asset.removed) {
                ImGui::TextColored(errorColor, "Removed");
            } else if (asset.type == "model") {
                ImGui::TextColored(mutedColor, "Accessory");
            } else {
                ImGui::TextColored(mutedColor, "%.1f s", asset.seconds);
            }
            ImGui::TableNextColumn();
            ImGui::PushStyleColor(ImGuiCol_Text, mutedColor);
            ImGui::TextUnformatted(asset.reference.c_str());
            ImGui::PopStyleColor();
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

void AssetBrowser::drawDetails(const std::function<void(const Asset&)>& useAsset) {
    const Asset* asset = selectedAsset();
    if (!asset) {
        ImGui::TextColored(mutedColor, "Pick an asset to copy its id.");
        return;
    }
    ImGui::TextUnformatted(asset->name.c_str());
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, mutedColor);
    ImGui::TextUnformatted(asset->reference.c_str());
    ImGui::PopStyleColor();
    if (asset->removed) {
        ImGui::SameLine();
        ImGui::TextColored(errorColor, "Removed by a moderator: %s", asset->removalReason.c_str());
    }
    // Copied now: useAsset may change the list.
    const Asset chosen = *asset;
    ImGui::SameLine();
    if (ImGui::Button("Copy ID")) {
        setClipboard(chosen.reference);
        // Notices are drawn above the list, before this function runs, so this one appears on the
        // next frame.
        notice = fmt::format("Copied {}", chosen.reference);
    }
    if (useAsset) {
        ImGui::SameLine();
        useAsset(chosen);
    }
}

void AssetBrowser::draw(ImageCache* images, SDL_Window* ownerWindow, const std::function<void(const Asset&)>& useAsset,
                        const std::function<void()>& signIn) {
    // Comes first so that the checks below see the finished task as idle and a session ended by a
    // 401 as gone.
    poll();
    const double now = ImGui::GetTime();
    if (!session && (lastSessionCheck < 0 || now - lastSessionCheck > 1.0)) {
        lastSessionCheck = now;
        session = loadHubSession();
    }
    if (session && !loaded && !task.busy()) {
        // Set when the request starts, not when it succeeds: a failed load is not repeated every
        // frame but waits for "Refresh" or a change of tab.
        loaded = true;
        load(true);
    }
    if (!session) {
        ImGui::TextWrapped("%s",
                           "Upload images and sounds to the hub, then use their ids in Decals, ImageLabels, "
                           "ImageButtons and Sounds, and accessories in Humanoids. Sign in to see yours.");
        if (signIn && ImGui::Button("Sign in...")) signIn();
        return;
    }

    if (ImGui::BeginTabBar("##types")) {
        for (const auto& [label, tabType] : {std::pair{"Images", "image"}, {"Sounds", "sound"}, {"Accessories", "model"}}) {
            if (ImGui::BeginTabItem(label)) {
                selectTab(tabType);
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }

    // An unknown count of -1 does not block. Disabling during a task also upholds the rule that
    // load() and upload() start only when none is running.
    const bool blocked = task.busy() || uploadsLeftToday == 0;
    ImGui::BeginDisabled(blocked);
    if (type != "model") {
        const bool imagesTab = type == "image";
        if (ImGui::Button(imagesTab ? "Upload image..." : "Upload sound...") && pickFile) {
            const std::optional<fs::path> file =
                imagesTab ? pickFile(ownerWindow, "Upload an image", "Images (PNG, JPEG)", "*.png;*.jpg;*.jpeg")
                        : pickFile(ownerWindow, "Upload a sound", "Sounds (WAV, MP3, FLAC)", "*.wav;*.mp3;*.flac");
            // Checked again because the picker is the owner's code and runs between the test above
            // and this call. A cancelled dialog gives no file.
            if (file && !task.busy()) upload(*file);
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Refresh")) load(true);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(10 * ImGui::GetFontSize());
    ImGui::InputTextWithHint("##filter", "Search", filter, sizeof filter);
    if (uploadsLeftToday >= 0) {
        ImGui::SameLine();
        ImGui::TextColored(mutedColor, "%d uploads left today", uploadsLeftToday);
    }
    if (task.busy()) {
        ImGui::PushStyleColor(ImGuiCol_Text, mutedColor);
        ImGui::TextUnformatted(busyText.c_str());
        ImGui::PopStyleColor();
    }
    if (!error.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, errorColor);
        ImGui::TextWrapped("%s", error.c_str());
        ImGui::PopStyleColor();
    }
    if (!notice.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, successColor);
        ImGui::TextUnformatted(notice.c_str());
        ImGui::PopStyleColor();
    }

    const float detailsHeight = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    // The negative height makes the list fill the panel except for the strip kept for the details
    // row.
    if (ImGui::BeginChild("##list", ImVec2(0, -detailsHeight), ImGuiChildFlags_Borders)) {
        if (type == "image") {
            drawTiles(images);
        } else {
            drawTable();
        }
        // Looks at the whole list, not the filtered rows, so a search without matches does not
        // claim that nothing was uploaded.
        if (assets.empty() && !task.busy()) {
            const char* hint = type == "image"   ? "No images yet. Upload a PNG or JPEG."
                               : type == "model" ? "No accessories yet. Build one in the editor (Insert > Accessory) "
                                                   "and upload it from its Properties."
                                                 : "No sounds yet. Upload a WAV, MP3 or FLAC.";
            ImGui::PushStyleColor(ImGuiCol_Text, mutedColor);
            ImGui::TextWrapped("%s", hint);
            ImGui::PopStyleColor();
        }
        if (more && !task.busy() && ImGui::Button("Show more")) load(false);
    }
    // Needed even when BeginChild returns false, unlike EndTabBar and EndTable, which are called
    // only after a successful begin.
    ImGui::EndChild();
    // Drawn last, so a tile or row clicked above shows its details in the same frame, and nothing
    // here reads the list after useAsset may have changed it.
    drawDetails(useAsset);
}

}  // namespace orvane
