// The Properties panel: the reflected properties of the primary selection in a two-column table,
// one editor widget per value kind. A change applies to every selected instance that has the
// property, as one undo step per property.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <fmt/format.h>

#include "editor/color_picker.h"
#include "editor/editor.h"
#include "engine/core/humanoid.h"
#include "engine/core/script.h"

namespace orvane::editor {

std::vector<const PropertyDescriptor*> propertyRows(const Instance& instance) {
    std::vector<const ClassDescriptor*> chain;
    for (const ClassDescriptor* cls = &instance.classDescriptor(); cls; cls = cls->base) chain.push_back(cls);
    std::vector<const PropertyDescriptor*> rows;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const PropertyDescriptor& property : (*it)->properties) {
            if (property.scriptReadable) rows.push_back(&property);
        }
    }
    return rows;
}

std::string numberFormat(double value) {
    const double kept = keptNumber(value);
    for (int decimals = 0; decimals < 6; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        if (std::fabs(kept) >= 1e9 || !std::isfinite(kept) || std::round(kept * scale) / scale == kept) {
            return fmt::format("%.{}f", decimals);
        }
    }
    return "%.6f";
}

double keptNumber(double value) {
    if (!(std::fabs(value) < 1e9)) return value;
    return std::round(value * 1e6) / 1e6;
}

namespace {

// Text that breaks at the cell's edge (after a dot of a full name, or inside a long word) rather
// than being cut there.
void wrappedText(const std::string& text, const ImVec4& colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The value widget of one property; the new value when the user changed it.
std::optional<Value> valueWidget(const PropertyDescriptor& d, const Value& v) {
    const bool writable = d.set != nullptr;
    ImGui::SetNextItemWidth(-FLT_MIN);
    switch (d.kind) {
        case ValueKind::Bool: {
            bool b = std::holds_alternative<bool>(v) && std::get<bool>(v);
            if (ImGui::Checkbox("##value", &b)) return Value{b};
            break;
        }
        case ValueKind::Number: {
            // Whole numbers (TextSize, DisplayOrder) show no decimals, others as many as they have.
            double n = std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
            const std::string format = numberFormat(n);
            if (ImGui::DragScalar("##value", ImGuiDataType_Double, &n, 0.1f, nullptr, nullptr, format.c_str(),
                                  ImGuiSliderFlags_NoRoundToFormat)) {
                return Value{keptNumber(n)};
            }
            break;
        }
        case ValueKind::String: {
            const std::string text = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "";
            if (!writable) {
                wrappedText(text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
            } else if (d.options.empty()) {
                std::string edited = text;
                if (ImGui::InputText("##value", &edited)) return Value{edited};
            } else if (ImGui::BeginCombo("##value", text.c_str())) {
                std::optional<Value> chosen;
                for (std::string_view option : d.options) {
                    const std::string name(option);
                    if (ImGui::Selectable(name.c_str(), name == text)) chosen = Value{name};
                }
                ImGui::EndCombo();
                return chosen;
            }
            break;
        }
        case ValueKind::Vec3: {
            Vec3 p = std::holds_alternative<Vec3>(v) ? std::get<Vec3>(v) : Vec3{};
            if (ImGui::DragFloat3("##value", &p.x, 0.1f, 0, 0, "%.2f")) return Value{p};
            break;
        }
        case ValueKind::Color: {
            Color c = std::holds_alternative<Color>(v) ? std::get<Color>(v) : Color{};
            const float square = ImGui::GetFrameHeight();
            const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - square - spacing);
            bool changed = ImGui::ColorEdit3("##value", &c.r,
                                             ImGuiColorEditFlags_NoPicker | ImGuiColorEditFlags_NoSmallPreview |
                                                 ImGuiColorEditFlags_NoAlpha);
            ImGui::SameLine(0, spacing);
            changed = pickColor("##pick", c, square) || changed;
            if (changed) return Value{c};
            break;
        }
        case ValueKind::Instance: {
            const InstancePtr ref = std::holds_alternative<InstancePtr>(v) ? std::get<InstancePtr>(v) : nullptr;
            wrappedText(ref ? ref->fullName() : "nil", ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            break;
        }
        case ValueKind::Vec2: {
            Vec2 p = std::holds_alternative<Vec2>(v) ? std::get<Vec2>(v) : Vec2{};
            if (ImGui::DragFloat2("##value", &p.x, 0.01f, 0, 0, "%.2f")) return Value{p};
            break;
        }
        case ValueKind::UDim2: {
            // X's scale and offset on one line, Y's under them: four numbers side by side leave
            // each too little room at the panel's usual width, also while one is typed.
            UDim2 u = std::holds_alternative<UDim2>(v) ? std::get<UDim2>(v) : UDim2{};
            bool changed = ImGui::DragFloat2("##value", &u.xScale, 0.01f, 0, 0, "%.2f");
            ImGui::SetNextItemWidth(-FLT_MIN);
            changed = ImGui::DragFloat2("##value y", &u.yScale, 0.01f, 0, 0, "%.2f") || changed;
            if (changed) return Value{u};
            break;
        }
        default: break;
    }
    return std::nullopt;
}

}  // namespace

void Editor::drawProperties() {
    if (!beginPanel(Panel::Properties)) {
        endPanel();
        return;
    }
    // Looked up afresh every frame: scripts, play and undo may have removed it since.
    const InstancePtr primary = primarySelection();
    if (!primary) {
        // Wrapped, so it stays within a narrow panel.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("Select something to see its properties.");
        ImGui::PopStyleColor();
        endPanel();
        return;
    }
    if (selection.size() >= 2) ImGui::TextDisabled("%zu selected; changes apply to all of them", selection.size());

    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV;
    std::optional<std::pair<const PropertyDescriptor*, Value>> change;
    const std::vector<const PropertyDescriptor*> rows = propertyRows(*primary);
    if (ImGui::BeginTable("Properties", 2, flags)) {
        // The names whole (BackgroundTransparency), as long as the values keep room beside them.
        const float font = ImGui::GetFontSize();
        float widest = 7 * font;
        for (const PropertyDescriptor* d : rows) {
            widest = std::max(widest, ImGui::CalcTextSize(d->name.data(), d->name.data() + d->name.size()).x +
                                          2 * ImGui::GetStyle().CellPadding.x);
        }
        const float nameWidth = std::min(widest, std::max(7 * font, ImGui::GetContentRegionAvail().x - 5 * font));
        ImGui::TableSetupColumn("Property", ImGuiTableColumnFlags_WidthFixed, nameWidth);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
        // A width the user dragged stays until other names (or the panel's width) need another.
        if (std::fabs(nameWidth - properties.nameWidth) >= 0.5f) {
            properties.nameWidth = nameWidth;
            ImGui::TableSetColumnWidth(0, nameWidth);
        }
        for (const PropertyDescriptor* d : rows) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(d->name.data(), d->name.data() + d->name.size());
            ImGui::TableSetColumnIndex(1);
            const std::string id(d->name);
            ImGui::PushID(id.c_str());
            if (std::optional<Value> value = valueWidget(*d, d->get(*primary)); value && d->set) {
                change.emplace(d, std::move(*value));
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    const bool isScript = primary->isA("BaseScript");
    if (isScript) {
        ImGui::Spacing();
        if (ImGui::Button("Edit Script")) openScript(std::dynamic_pointer_cast<BaseScript>(primary));
    }
    if (primary->isA("Accessory")) {
        ImGui::Spacing();
        ImGui::PushTextWrapPos(0);
        ImGui::TextDisabled("Build it from Parts inside it, placed on the character dummy it is in.");
        ImGui::PopTextWrapPos();
        if (ImGui::Button("Upload Accessory..."))
            hub.accessoryUpload.openFor(std::dynamic_pointer_cast<Accessory>(primary));
    }
    endPanel();
    if (change) setPropertyForSelection(*change->first, change->second);
}

}  // namespace orvane::editor
