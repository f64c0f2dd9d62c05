/*
 * Rebuilds the picker with Dear ImGui on each frame and passes the colour by reference through the
 * open tab, then the RGB and hex fields. The colour holds only rounded channels, so hue,
 * saturation, value and shade are kept between frames in the popup's own ImGui storage. A drag on
 * the wheel or its bar changes those values and derives the colour from them; the other inputs set
 * the colour first, and followColor then fits the stored values to it.
 */
#include "editor/color_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

namespace orvane::editor {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr std::size_t kRecentLimit = 13;

// The tolerance is about half a channel step (1/255 is near 0.0039): float noise passes, but
// neighbouring byte colours stay apart. Alpha is not compared.
bool near(const Color& a, const Color& b) {
    return std::fabs(a.r - b.r) < 0.002f && std::fabs(a.g - b.g) < 0.002f && std::fabs(a.b - b.b) < 0.002f;
}

Color fromHsv(float h, float s, float v) {
    Color c;
    ImGui::ColorConvertHSVtoRGB(h, s, v, c.r, c.g, c.b);
    c.a = 1;
    return c;
}

int channel(float c) { return static_cast<int>(std::lroundf(std::clamp(c, 0.0f, 1.0f) * 255)); }

void hexagon(ImDrawList* list, ImVec2 centre, float radius, ImU32 colour, bool filled, float thickness) {
    ImVec2 corners[6];
    // Corners at 30, 90, 150 degrees and so on put one straight up and one straight down, so the
    // cell is √3 * radius wide, the column spacing palette() uses.
    for (int k = 0; k < 6; ++k) {
        const float a = (30.0f + 60.0f * k) * 0.017453292f;
        corners[k] = ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius);
    }
    if (filled) list->AddConvexPolyFilled(corners, 6, colour);
    else list->AddPolyline(corners, 6, colour, ImDrawFlags_Closed, thickness);
}

bool paletteCell(ImVec2 centre, float r, const Color& colour, bool marked, int id) {
    ImGui::SetCursorScreenPos(ImVec2(centre.x - r, centre.y - r));
    // All cells share one button label, so ImGui tells them apart by this id alone; it has to be
    // unique within the popup.
    ImGui::PushID(id);
    const bool clicked = ImGui::InvisibleButton("##cell", ImVec2(2 * r, 2 * r));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    hexagon(list, centre, r - 0.5f, ImGui::ColorConvertFloat4ToU32(ImVec4(colour.r, colour.g, colour.b, 1)), true, 0);
    if (marked || hovered) {
        hexagon(list, centre, r - 1.5f, marked ? IM_COL32(255, 255, 255, 255) : IM_COL32(20, 20, 20, 200), false,
                marked ? 2.5f : 1.5f);
    }
    if (hovered) ImGui::SetTooltip("%d, %d, %d", channel(colour.r), channel(colour.g), channel(colour.b));
    return clicked;
}

bool palette(Color& colour, float& shade) {
    bool changed = false;
    const float a = std::round(ImGui::GetFontSize() * 0.62f);
    const float b = std::sqrt(3.0f) * a;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // The widest row has 13 cells of width b, hence 6.5 * b to the centre. The top row lies 6 *
    // 1.5 * a = 9 * a above it and its corners reach one more a, hence 10 * a.
    const ImVec2 c(o.x + 6.5f * b, o.y + 10 * a);
    int id = 0;
    for (int i = -6; i <= 6; ++i) {
        for (int j = -6; j <= 6; ++j) {
            // Offsets outside the hexagon, such as (6, 6), are skipped and use up no id. The 127
            // cells left take ids 0 to 126, clear of the greys from 1000 and the recent colours
            // from 2000.
            const std::optional<HoneycombCell> cell = honeycombCell(i, j);
            if (!cell) continue;
            const Color cellColour = paletteColor(*cell, shade);
            const ImVec2 centre(c.x + (0.5f * j + i) * b, c.y + 1.5f * a * j);
            if (paletteCell(centre, a, cellColour, near(cellColour, colour), id++)) {
                colour = cellColour;
                addRecentColor(colour);
                changed = true;
            }
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 20.4f * a));
    ImGui::SetNextItemWidth(13 * b);
    // Moving the slider does not count as a colour change. The cells above were drawn with the
    // earlier shade, so the new one shows on the next frame.
    ImGui::SliderFloat("##shade", &shade, 0.1f, 1.0f, "Shade %.2f");

    ImVec2 r = ImGui::GetCursorScreenPos();
    for (int k = 0; k < 13; ++k) {
        const float g = 1.0f - k / 12.0f;
        const Color grey = byteSteps(Color{g, g, g, 1});
        if (paletteCell(ImVec2(r.x + (k + 0.5f) * b, r.y + a), a, grey, near(grey, colour), 1000 + k)) {
            colour = grey;
            addRecentColor(colour);
            changed = true;
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y + 2.2f * a));

    const std::vector<Color> recent = recentColors();
    if (!recent.empty()) {
        ImGui::TextDisabled("Recent");
        r = ImGui::GetCursorScreenPos();
        for (std::size_t k = 0; k < recent.size(); ++k) {
            const Color entry = recent[k];
            if (paletteCell(ImVec2(r.x + (k + 0.5f) * b, r.y + a), a, entry, near(entry, colour),
                            2000 + static_cast<int>(k))) {
                // A pick from this row does not call addRecentColor, so the row keeps its order
                // and the cells stay in place under the mouse.
                colour = Color{entry.r, entry.g, entry.b, 1};
                changed = true;
            }
        }
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y + 2.2f * a));
    }
    // Moving the cursor does not by itself grow the window; this item makes ImGui count the full
    // width and the space down to here.
    ImGui::Dummy(ImVec2(13 * b, 0));
    return changed;
}

bool wheel(Color& colour, float& hue, float& saturation, float& value) {
    bool changed = false;
    const float d = ImGui::GetFontSize() * 12;
    const float radius = d / 2;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const ImVec2 c(o.x + radius, o.y + radius);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    auto vertexColour = [&](float rho, float theta) {
        const Color v = fromHsv(theta / kTwoPi, rho / radius, value);
        return ImGui::ColorConvertFloat4ToU32(ImVec4(v.r, v.g, v.b, 1));
    };
    for (int ring = 0; ring < 10; ++ring) {
        const float r0 = ring * radius / 10, r1 = (ring + 1) * radius / 10;
        for (int k = 0; k < 72; ++k) {
            const float t0 = kTwoPi * k / 72, t1 = kTwoPi * (k + 1) / 72;
            // The reservation must come before the index is read, because ImGui may begin a new
            // vertex offset here and restart the numbering at 0. Exactly the reserved 6 indices
            // and 4 vertices have to follow.
            list->PrimReserve(6, 4);
            const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
            const float rs[4] = {r0, r1, r1, r0};
            const float ts[4] = {t0, t0, t1, t1};
            for (int q = 0; q < 4; ++q) {
                list->PrimWriteVtx(ImVec2(c.x + std::cos(ts[q]) * rs[q], c.y - std::sin(ts[q]) * rs[q]), uv,
                                   vertexColour(rs[q], ts[q]));
            }
            list->PrimWriteIdx(base);
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
            list->PrimWriteIdx(base);
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
        }
    }
    ImGui::InvisibleButton("##wheel", ImVec2(d, d));
    // True only in the frame the mouse button is released, so a whole drag adds one recent colour,
    // the one set in its last held frame.
    if (ImGui::IsItemDeactivated()) addRecentColor(colour);
    if (ImGui::IsItemActive()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // dy is flipped because screen y grows downwards. A mouse straight below the centre gives
        // the angle -π/2, which becomes 3π/2 and so hue 0.75.
        const float dx = mouse.x - c.x, dy = c.y - mouse.y;
        float angle = std::atan2(dy, dx);
        if (angle < 0) angle += kTwoPi;
        hue = angle / kTwoPi;
        // The button stays active when the mouse is dragged off the disc, so the distance is
        // capped at the rim.
        saturation = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / radius);
        changed = true;
    }
    const ImVec2 marker(c.x + std::cos(kTwoPi * hue) * radius * saturation,
                        c.y - std::sin(kTwoPi * hue) * radius * saturation);
    list->AddCircle(marker, 6, IM_COL32(0, 0, 0, 220), 0, 3);
    list->AddCircle(marker, 6, IM_COL32(255, 255, 255, 255), 0, 1.5f);

    ImGui::SameLine();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetFontSize() * 1.4f;
    const Color top = fromHsv(hue, saturation, 1);
    const ImU32 topColour = ImGui::ColorConvertFloat4ToU32(ImVec4(top.r, top.g, top.b, 1));
    list->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + d), topColour, topColour, IM_COL32(0, 0, 0, 255),
                                  IM_COL32(0, 0, 0, 255));
    ImGui::InvisibleButton("##value", ImVec2(w, d));
    if (ImGui::IsItemDeactivated()) addRecentColor(colour);
    if (ImGui::IsItemActive()) {
        value = std::clamp(1.0f - (ImGui::GetIO().MousePos.y - p.y) / d, 0.0f, 1.0f);
        changed = true;
    }
    const float y = p.y + (1 - value) * d;
    list->AddRect(ImVec2(p.x - 2, y - 3), ImVec2(p.x + w + 2, y + 3), IM_COL32(255, 255, 255, 255), 2, 0, 2);
    // Only the colour is rounded. The three floats keep their precision, so the marker moves
    // smoothly and keeps its place even when the value reaches 0 and the colour is black.
    if (changed) colour = byteSteps(fromHsv(hue, saturation, value));
    return changed;
}

}  // namespace

std::vector<Color>& recentColors() {
    static std::vector<Color> recent;
    return recent;
}

// Taken by value, so an entry of the list itself can be passed without the erase disturbing it.
// Removing the equal entry first moves a repeated colour to the front instead of listing it twice,
// and as a call adds one entry, one pop_back is enough to hold the limit.
void addRecentColor(Color colour) {
    std::vector<Color>& recent = recentColors();
    std::erase_if(recent, [&](const Color& c) { return c.r == colour.r && c.g == colour.g && c.b == colour.b; });
    recent.insert(recent.begin(), colour);
    if (recent.size() > kRecentLimit) recent.pop_back();
}

std::optional<Color> colorFromHex(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    const std::string s(text);
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 16);
    // strtoul skips leading blanks and accepts a sign, so the end check alone would let "-12345"
    // through; the test of the first character turns it away.
    if (end != s.c_str() + 6 || !std::isxdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
    // "FF8000" splits into 255, 128 and 0, each divided by 255 just as in byteSteps, so equal
    // colours compare equal exactly.
    return Color{((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1};
}

Color byteSteps(Color colour) {
    return Color{channel(colour.r) / 255.0f, channel(colour.g) / 255.0f, channel(colour.b) / 255.0f, 1};
}

Color paletteColor(const HoneycombCell& cell, float shade) { return byteSteps(fromHsv(cell.hue, cell.saturation, shade)); }

std::optional<HoneycombCell> honeycombCell(int i, int j) {
    // i and j are two axes of a hexagonal grid and -(i + j) is the third; the largest magnitude is
    // the number of steps from the centre. (3, -3) has sum 0 and lies in ring 3, while (4, 3) has
    // sum 7 and is outside.
    const int ring = std::max({std::abs(i), std::abs(j), std::abs(i + j)});
    if (ring > 6) return std::nullopt;
    // In units of the cell radius a: x = (0.5 j + i)·√3·a, y = 1.5·a·j.
    const float x = (0.5f * j + i) * std::sqrt(3.0f);
    const float y = 1.5f * j;
    // y grows downwards as on screen, so hue runs clockwise here, against the wheel's direction.
    // Cell (6, 0) gets hue 0 and (0, 6), at 60 degrees, hue 1/6. The centre gives angle 0 and
    // saturation 0, a grey.
    float hue = std::atan2(y, x) / kTwoPi;
    if (hue < 0) hue += 1;
    return HoneycombCell{ring, hue, ring / 6.0f};
}

// For a grey the conversion reports hue 0, and for black saturation 0 too, which would throw the
// wheel's marker back to red or to the centre. From (0.6, 0.8, 1), white gives (0.6, 0, 1) and
// black gives (0.6, 0.8, 0).
Hsv followColor(Hsv previous, Color colour) {
    float h = 0, s = 0, v = 0;
    ImGui::ColorConvertRGBtoHSV(colour.r, colour.g, colour.b, h, s, v);
    Hsv next = previous;
    next.v = v;
    if (s > 0.001f && v > 0.001f) next.h = h;
    if (v > 0.001f) next.s = s;
    return next;
}

bool pickColor(const char* label, Color& colour, float swatchSize) {
    ImGui::PushID(label);
    bool changed = false;
    if (ImGui::ColorButton("##swatch", ImVec4(colour.r, colour.g, colour.b, 1),
                           ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip, ImVec2(swatchSize, swatchSize))) {
        ImGui::OpenPopup("##picker");
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Pick a color");
    if (ImGui::BeginPopup("##picker")) {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID hueId = ImGui::GetID("hue"), satId = ImGui::GetID("saturation"), valId = ImGui::GetID("value"),
                      shadeId = ImGui::GetID("shade");
        // The colour may have changed since the popup was last open, so its values are read anew.
        // The shade is not part of the colour and keeps its last setting.
        if (ImGui::IsWindowAppearing()) {
            float h = 0, s = 0, v = 0;
            ImGui::ColorConvertRGBtoHSV(colour.r, colour.g, colour.b, h, s, v);
            storage->SetFloat(hueId, h);
            storage->SetFloat(satId, s);
            storage->SetFloat(valId, v);
        }
        float hue = storage->GetFloat(hueId, 0), saturation = storage->GetFloat(satId, 0),
              value = storage->GetFloat(valId, 1), shade = storage->GetFloat(shadeId, 1);
        bool wheelChanged = false;
        if (ImGui::BeginTabBar("##modes")) {
            if (ImGui::BeginTabItem("Palette")) {
                changed = palette(colour, shade);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Wheel")) {
                wheelChanged = wheel(colour, hue, saturation, value);
                changed = changed || wheelChanged;
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        ImGui::Separator();
        int rgb[3] = {channel(colour.r), channel(colour.g), channel(colour.b)};
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 9);
        if (ImGui::DragInt3("RGB", rgb, 1, 0, 255, "%d")) {
            // A number typed into a drag field can lie outside the drag range, so it is clamped
            // before use.
            for (int& c : rgb) c = std::clamp(c, 0, 255);
            colour = Color{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1};
            changed = true;
        }
        char hex[8];
        // Rebuilt from the current channels on each frame; while the field is being edited ImGui
        // works on its own copy, so typing is not overwritten. The text is taken on Enter, and a
        // text colorFromHex refuses leaves the colour as it was.
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 4.5f);
        if (ImGui::InputText("Hex", hex, sizeof hex,
                             ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_CharsUppercase |
                                 ImGuiInputTextFlags_EnterReturnsTrue)) {
            if (const std::optional<Color> picked = colorFromHex(hex)) {
                colour = *picked;
                addRecentColor(colour);
                changed = true;
            }
        }
        // The wheel has already set exact values; recomputing them from its rounded colour would
        // make the marker jitter during a drag.
        if (changed && !wheelChanged) {
            const Hsv next = followColor({hue, saturation, value}, colour);
            hue = next.h;
            saturation = next.s;
            value = next.v;
        }
        storage->SetFloat(hueId, hue);
        storage->SetFloat(satId, saturation);
        storage->SetFloat(valId, value);
        storage->SetFloat(shadeId, shade);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return changed;
}

}  // namespace orvane::editor
