/*
 * Runs one upload at a time from the window's form to the hub. openFor binds an accessory, draw
 * rebuilds its model and shows the form, and the button passes the written file to upload, which
 * starts send as a task on copies of the form. The task touches no window field: its Outcome waits
 * until poll copies it into error, reference and uploadedOnSale, which draw then shows. The stored
 * session is needed before anything can start.
 */
#include "editor/components/hub/accessory_upload_window.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "editor/components/hub/publish_window.h"
#include "engine/core/humanoid.h"
#include "engine/core/text.h"
#include "engine/files/accessory.h"
#include "hub/hub_reply.h"
#include "render/ui/palette.h"

namespace orvane::editor {

using json = nlohmann::json;

// Multiplies in 64 bits, so a large price cannot overflow before the division. The division drops
// the fraction: 25 coins give 2125 / 100 = 21.
std::int32_t sellerShare(std::int32_t price) { return static_cast<std::int32_t>(std::int64_t(price) * 85 / 100); }

AccessoryUploadWindow::~AccessoryUploadWindow() {
    if (task.busy()) task.future.wait();
}

void AccessoryUploadWindow::openFor(const std::shared_ptr<Accessory>& instance) {
    if (!instance) return;
    // A deleted former accessory locks to null, so it also counts as another one and the form is
    // reset. Reopening the same accessory keeps the typed name and the last result.
    if (accessory.lock() != instance) {
        copyToBuffer(name, sizeof name, cutUtf8(instance->name(), sizeof name - 1));
        copyToBuffer(description, sizeof description, "");
        error.clear();
        reference.clear();
        uploadedOnSale = false;
    }
    accessory = instance;
    open = true;
    focusRequest = true;
}

void AccessoryUploadWindow::refreshSession(const std::optional<HubSession>& stored) {
    session = stored;
    sessionRead = true;
}

// The null result is what tells send to stop after the asset. "assetId" is left out because it is
// known only once the hub has answered the upload.
json AccessoryUploadWindow::itemBody() const {
    if (!onSale) return nullptr;
    return {{"type", "accessory"},
            {"name", std::string(name)},
            {"description", std::string(description)},
            {"price", std::clamp(price, 0, 10000)}};
}

void AccessoryUploadWindow::upload(const std::string& payload) {
    if (busy()) return;
    // Reads the session here too, for a call that comes before the first draw.
    if (!sessionRead) refreshSession(loadHubSession());
    if (!session) return;
    HubClient client(session->url);
    client.authorization = "Bearer " + session->token;
    error.clear();
    reference.clear();
    // Everything is captured by value, so edits to the form or a new session during the upload do
    // not change what is sent.
    task = tasks_.start<Outcome>([client, assetName = std::string(name), payload, item = itemBody()] {
        return send(client, assetName, payload, item);
    });
}

// Works in two steps, where the second needs the first one's id. A failure before the id is known
// leaves reference empty; a failed sale keeps it, since the asset exists by then.
AccessoryUploadWindow::Outcome AccessoryUploadWindow::send(const HubClient& client, const std::string& name,
                                                           const std::string& payload, json itemBody) {
    Outcome outcome;
    const HubResponse response = client.postBytes("/api/assets?type=model&name=" + urlEncode(name), payload);
    if (response.status == 401) {
        outcome.error = "Sign in again (File > Publish to Hub)";
        return outcome;
    }
    if (!isSuccess(response)) {
        outcome.error = response.error;
        return outcome;
    }
    // The reply is outside input: an id that is not a hub id names no asset, and nothing is offered
    // for sale under it.
    if (const json* id = jsonMember(response.body, "id"); id && !id->is_number()) {
        outcome.error = "The hub's answer could not be read.";
        return outcome;
    }
    const HubAsset asset = readAsset(response.body);
    // An id of 0 counts as missing.
    if (asset.id == 0) {
        outcome.error = "The hub did not say which asset it made.";
        return outcome;
    }
    const std::uint64_t assetId = asset.id;
    outcome.reference = fmt::format("asset://{}", assetId);
    if (itemBody.is_null()) return outcome;
    itemBody["assetId"] = assetId;
    const HubResponse sale = client.post("/api/items", itemBody);
    if (isSuccess(sale)) {
        outcome.onSale = true;
    } else {
        // Here both error and reference are set, and the window shows both.
        outcome.error = "Uploaded, but not put on sale: " + sale.error;
    }
    return outcome;
}

void AccessoryUploadWindow::poll() {
    std::optional<Outcome> taken = tasks_.take(task);
    // With no outcome to take, the previous result stays on screen.
    if (!taken) return;
    Outcome outcome = std::move(*taken);
    error = std::move(outcome.error);
    reference = std::move(outcome.reference);
    uploadedOnSale = outcome.onSale;
}

void AccessoryUploadWindow::finishTask() {
    if (task.busy()) task.future.wait();
    poll();
}

void AccessoryUploadWindow::draw(const std::function<void()>& openPublish) {
    // Polls before the open check, so an upload that ends while the window is closed still has its
    // result taken.
    poll();
    if (!open) return;
    if (!sessionRead) refreshSession(loadHubSession());
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(1.0f);
    if (focusRequest) {
        ImGui::SetNextWindowFocus();
        focusRequest = false;
    }
    if (!ImGui::Begin("Upload Accessory", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        // Dear ImGui needs End after Begin even when Begin returns false.
        ImGui::End();
        return;
    }
    // The locked pointer is held to the end of the frame, so worn stays valid while it is drawn
    // and packed.
    const std::shared_ptr<Instance> instance = accessory.lock();
    const auto* worn = dynamic_cast<const Accessory*>(instance.get());
    if (!worn) {
        ImGui::TextColored(mutedColor, "The accessory was deleted.");
        ImGui::End();
        return;
    }
    const float font = ImGui::GetFontSize();
    std::string buildError;
    // Built anew each frame, so the summary and the upload follow edits to the accessory. An empty
    // result leaves the reason in buildError and disables the button below.
    const std::optional<AccessoryModel> model = buildAccessory(*worn, buildError);
    ImGui::PushTextWrapPos(29 * font);
    if (model) {
        const std::size_t parts = model->parts.size();
        ImGui::TextColored(mutedColor, "%s: %zu part%s, worn on the %s.", worn->name().c_str(), parts,
                           parts == 1 ? "" : "s", std::string(bodyPartName(model->bodyPart)).c_str());
    } else {
        ImGui::TextColored(errorColor, "%s", buildError.c_str());
    }
    ImGui::PopTextWrapPos();
    ImGui::Separator();

    if (!session) {
        ImGui::TextUnformatted("Sign in to the hub to upload it.");
        if (ImGui::Button("Sign in...") && openPublish) openPublish();
        ImGui::End();
        return;
    }

    ImGui::BeginDisabled(busy());
    ImGui::SetNextItemWidth(18 * font);
    ImGui::InputText("Name", name, sizeof name);
    ImGui::Checkbox("Put it on sale in the Marketplace", &onSale);
    if (onSale) {
        ImGui::SetNextItemWidth(8 * font);
        ImGui::InputInt("Coins", &price, 5, 50);
        // InputInt sets no limits of its own: a step down from 0 gives -5, which becomes 0 here
        // before the share is worked out.
        price = std::clamp(price, 0, 10000);
        ImGui::SameLine();
        ImGui::TextColored(mutedColor, "you get %d a sale (85%%)", sellerShare(price));
        ImGui::TextUnformatted("Description");
        ImGui::InputTextMultiline("##description", description, sizeof description, ImVec2(28 * font, 3.5f * font));
    }
    ImGui::EndDisabled();

    ImGui::BeginDisabled(busy() || !model || name[0] == '\0');
    const char* label = busy() ? "Uploading..." : onSale ? "Upload and sell" : "Upload";
    // The conditions are repeated so that the model is dereferenced only when there is one.
    if (ImGui::Button(label) && !busy() && model && name[0] != '\0') upload(writeAccessory(*model));
    ImGui::EndDisabled();

    ImGui::PushTextWrapPos(29 * font);
    if (!error.empty()) ImGui::TextColored(errorColor, "%s", error.c_str());
    // Tested apart from error, because an upload whose sale failed has a reference as well.
    if (!reference.empty()) {
        ImGui::TextColored(successColor, "Uploaded as %s%s", reference.c_str(),
                           uploadedOnSale ? ", and on sale in the Marketplace." : ".");
        ImGui::SameLine();
        if (ImGui::SmallButton("Copy ID")) ImGui::SetClipboardText(reference.c_str());
        ImGui::TextColored(mutedColor, "Characters wear it by its id in Humanoid.Accessories.");
    }
    ImGui::PopTextWrapPos();
    ImGui::End();
}

}  // namespace orvane::editor
