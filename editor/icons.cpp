// The icon drawings. Every drawing is made on the unit square; a point (u, v) lands at
// (x + u·s, y + v·s) and thicknesses are max(1, t·s) pixels.

#include "editor/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace orvane::editor {

namespace {

// Angles are in radians. Because v grows downwards, 0 points right, kPi / 2 points down, and
// increasing angles turn clockwise on the screen.
constexpr float kPi = 3.14159265f;

// Channels run from 0 to 255. Alpha comes last and defaults to opaque, so a colour written with
// three numbers is solid.
struct Rgb {
    int r, g, b, a = 255;
};

constexpr Rgb kWhite{225, 229, 238};
constexpr Rgb kDark{40, 44, 54};
constexpr Rgb kGrey{160, 166, 178};
constexpr Rgb kBlue{86, 156, 255};
constexpr Rgb kGreen{92, 200, 120};
constexpr Rgb kRed{240, 96, 90};
constexpr Rgb kOrange{245, 150, 60};
constexpr Rgb kYellow{250, 200, 70};
constexpr Rgb kTeal{70, 200, 200};
constexpr Rgb kTan{206, 154, 92};
constexpr Rgb kPurple{170, 120, 250};

// Usually a position on the unit square, with v growing downwards, but arrowhead() also takes one
// as a direction and oval() and ellipse() take one as a pair of radii.
struct P {
    float u, v;
};

// One drawing in progress: the draw list, the square and the greying.
class Painter {
public:
    // The draw list is borrowed and must outlive the painter; shapes are appended to it in call
    // order, so later ones cover earlier ones.
    Painter(ImDrawList* list, ImVec2 origin, float size, bool disabled)
        : list_(list), origin_(origin), s_(size), disabled_(disabled) {}

    // A disabled icon keeps its brightness but loses its hue, and fades to 45% of its alpha. The
    // weights add up to 1, so white stays white. For example, kRed {240, 96, 90} gives 72 + 56.6 +
    // 9.9, a grey of about 139, with alpha 255 falling to about 115.
    ImU32 col(Rgb c) const {
        float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f, a = c.a / 255.0f;
        if (disabled_) {
            const float l = 0.3f * r + 0.59f * g + 0.11f * b;
            r = g = b = l;
            a *= 0.45f;
        }
        return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
    }
    ImVec2 at(P p) const { return ImVec2(origin_.x + p.u * s_, origin_.y + p.v * s_); }
    float len(float t) const { return t * s_; }
    // Strokes are held to at least one pixel so that thin details survive at small sizes: t = 0.05
    // on a 16 pixel icon would be 0.8 and becomes 1. Lengths from len() have no such floor.
    float thick(float t) const { return std::max(1.0f, t * s_); }

    void line(P a, P b, Rgb c, float t) { list_->AddLine(at(a), at(b), col(c), thick(t)); }
    void box(P a, P b, Rgb c, float corner) { list_->AddRectFilled(at(a), at(b), col(c), len(corner)); }
    void frame(P a, P b, Rgb c, float t, float corner) {
        list_->AddRect(at(a), at(b), col(c), len(corner), 0, thick(t));
    }
    void disc(P c, float r, Rgb colour) { list_->AddCircleFilled(at(c), len(r), col(colour)); }
    // A segment count of 0 lets ImGui pick one from the radius, so rings stay round at larger
    // sizes.
    void ring(P c, float r, Rgb colour, float t) { list_->AddCircle(at(c), len(r), col(colour), 0, thick(t)); }
    // Strokes from one angle to the other along 24 segments and leaves the ends unjoined.
    // PathStroke also empties the list's path, so nothing carries over into the next shape.
    void arc(P c, float r, float from, float to, Rgb colour, float t) {
        list_->PathArcTo(at(c), len(r), from, to, 24);
        list_->PathStroke(col(colour), 0, thick(t));
    }
    void oval(P c, P radii, Rgb colour) {
        list_->AddEllipseFilled(at(c), ImVec2(len(radii.u), len(radii.v)), col(colour));
    }
    void ellipse(P c, P radii, Rgb colour, float t) {
        list_->AddEllipse(at(c), ImVec2(len(radii.u), len(radii.v)), col(colour), 0, 0, thick(t));
    }
    // The points follow the outline in order. They are converted into a temporary array because
    // ImGui takes contiguous pixel positions.
    void polygon(std::initializer_list<P> points, Rgb c) {
        std::vector<ImVec2> pts;
        for (P p : points) pts.push_back(at(p));
        list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col(c));
    }
    // With closed set, the last point is joined back to the first, as for the pointer's outline in
    // Select; Output leaves its prompt mark open.
    void polyline(std::initializer_list<P> points, Rgb c, float t, bool closed) {
        std::vector<ImVec2> pts;
        for (P p : points) pts.push_back(at(p));
        list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), col(c), closed ? ImDrawFlags_Closed : 0,
                           thick(t));
    }
    // Builds a triangle from the tip: dir is scaled to unit length (a, b), the base lies h behind
    // the tip, and the two corners sit 0.6h to either side along the perpendicular. With tip
    // (0.22, 0.66), dir (0, 1) and h = 0.24, the base is at v = 0.42 and the corners at u = 0.076
    // and 0.364. A zero dir would divide by zero.
    void arrowhead(P tip, P dir, Rgb c, float h) {
        const float l = std::sqrt(dir.u * dir.u + dir.v * dir.v);
        const float a = dir.u / l, b = dir.v / l;
        const P base{tip.u - h * a, tip.v - h * b};
        polygon({tip, {base.u - 0.6f * h * b, base.v + 0.6f * h * a}, {base.u + 0.6f * h * b, base.v - 0.6f * h * a}},
                c);
    }
    // The shaft stops 0.12 short of the end while the head is 0.2 long, so the shaft's blunt end
    // hides inside the head and the tip stays sharp. From (0.5, 0.5) to (0.5, 0.06), the shaft
    // ends at v = 0.18 and the head's base is at v = 0.26. The two points must differ, since their
    // distance is divided by.
    void arrow(P s, P e, Rgb c, float t) {
        const float du = e.u - s.u, dv = e.v - s.v;
        const float l = std::sqrt(du * du + dv * dv);
        const float a = du / l, b = dv / l;
        line(s, {e.u - 0.12f * a, e.v - 0.12f * b}, c, t);
        arrowhead(e, {a, b}, c, 0.2f);
    }
    // Draws a cube seen from above one corner, as three four-sided faces; c is the centre of the
    // top face, not of the cube. It reaches h to each side, 0.55h up and 1.55h down: c = (0.5,
    // 0.3) with h = 0.36 spans u from 0.14 to 0.86 and v from about 0.10 to 0.86.
    void block(P c, float h, Rgb top, Rgb left, Rgb right) {
        polygon({{c.u, c.v - 0.55f * h}, {c.u + h, c.v}, {c.u, c.v + 0.55f * h}, {c.u - h, c.v}}, top);
        polygon({{c.u - h, c.v}, {c.u, c.v + 0.55f * h}, {c.u, c.v + 1.55f * h}, {c.u - h, c.v + h}}, left);
        polygon({{c.u + h, c.v}, {c.u, c.v + 0.55f * h}, {c.u, c.v + 1.55f * h}, {c.u + h, c.v + h}}, right);
    }
    // A head above a five-sided torso, scaled by k around c. It reaches from 0.5k above c to 0.42k
    // below it, so k = 0.86 at v = 0.5 covers about 0.07 to 0.86.
    void person(P c, float k, Rgb colour) {
        disc({c.u, c.v - 0.3f * k}, 0.2f * k, colour);
        polygon({{c.u - 0.36f * k, c.v + 0.42f * k},
                 {c.u - 0.3f * k, c.v + 0.02f * k},
                 {c.u, c.v - 0.06f * k},
                 {c.u + 0.3f * k, c.v + 0.02f * k},
                 {c.u + 0.36f * k, c.v + 0.42f * k}},
                colour);
    }
    // The page's position is fixed and only the folded corner's colour varies, which is what tells
    // the script icons apart.
    void page(Rgb corner) {
        polygon({{0.2f, 0.08f}, {0.66f, 0.08f}, {0.82f, 0.24f}, {0.82f, 0.92f}, {0.2f, 0.92f}}, kWhite);
        polygon({{0.66f, 0.08f}, {0.82f, 0.24f}, {0.66f, 0.24f}}, corner);
        for (float v : {0.38f, 0.52f, 0.66f}) line({0.3f, v}, {0.72f, v}, kGrey, 0.06f);
    }
    // Everything inside is placed as a fraction of the box's width and height, so the same
    // landscape fits different rectangles. The white frame comes last to cover the edges of the
    // hills.
    void picture(P a, P b) {
        const float w = b.u - a.u, h = b.v - a.v;
        box(a, b, {70, 120, 190}, 0.06f);
        polygon({{a.u, b.v}, {a.u + 0.35f * w, a.v + 0.45f * h}, {a.u + 0.6f * w, b.v}}, kGreen);
        polygon({{a.u + 0.4f * w, b.v}, {a.u + 0.7f * w, a.v + 0.55f * h}, {b.u, b.v}}, {60, 160, 90});
        disc({a.u + 0.75f * w, a.v + 0.28f * h}, 0.1f * w, kYellow);
        frame(a, b, kWhite, 0.05f, 0.06f);
    }
    // Eight thick strokes 45 degrees apart form the teeth, running from 0.6r to 1.05r. The 0.75r
    // disc then covers their inner ends. The hole is a dark disc painted on top, not a gap, so
    // what lies behind the icon does not show through it.
    void gear(P c, float r, Rgb colour) {
        for (int i = 0; i < 8; ++i) {
            const float a = i * kPi / 4;
            line({c.u + 0.6f * r * std::cos(a), c.v + 0.6f * r * std::sin(a)},
                 {c.u + 1.05f * r * std::cos(a), c.v + 1.05f * r * std::sin(a)}, colour, 0.42f * r);
        }
        disc(c, 0.75f * r, colour);
        disc(c, 0.3f * r, kDark);
    }

private:
    ImDrawList* list_;
    ImVec2 origin_;
    float s_;
    bool disabled_;
};

// Lightest on top and darkest on the right, which gives the block its depth; the Block and
// Workspace icons share these shades.
constexpr Rgb kPartTop{200, 205, 214}, kPartLeft{150, 156, 168}, kPartRight{118, 124, 138};

// Each case lists its shapes from back to front, and their order matters wherever they overlap.
// Coordinates are fractions of the square, so a drawing needs no knowledge of its final size.
void paint(Painter& p, IconKind kind) {
    switch (kind) {
        case IconKind::Select:
            // The fill and the dark outline repeat the same seven points; a change to one list has
            // to be made in the other.
            p.polygon({{0.26f, 0.08f}, {0.26f, 0.84f}, {0.44f, 0.66f}, {0.57f, 0.94f}, {0.69f, 0.88f}, {0.56f, 0.61f},
                       {0.8f, 0.61f}},
                      kWhite);
            p.polyline({{0.26f, 0.08f}, {0.26f, 0.84f}, {0.44f, 0.66f}, {0.57f, 0.94f}, {0.69f, 0.88f}, {0.56f, 0.61f},
                        {0.8f, 0.61f}},
                       kDark, 0.05f, true);
            break;
        case IconKind::Move:
            for (P end : {P{0.5f, 0.06f}, P{0.5f, 0.94f}, P{0.06f, 0.5f}, P{0.94f, 0.5f}})
                p.arrow({0.5f, 0.5f}, end, kBlue, 0.09f);
            // Drawn after the arrows so that it covers the spot where the four shafts meet.
            p.disc({0.5f, 0.5f}, 0.09f, kWhite);
            break;
        case IconKind::Scale:
            p.frame({0.1f, 0.42f}, {0.58f, 0.9f}, kGreen, 0.08f, 0.04f);
            // Fills the upper left quarter of the outlined square: 0.24 on a side against 0.48.
            p.box({0.1f, 0.42f}, {0.34f, 0.66f}, kGreen, 0);
            p.arrow({0.4f, 0.6f}, {0.9f, 0.1f}, kWhite, 0.09f);
            break;
        // The braces are required: without them, the jump to later cases would skip the
        // initialization of from and start, which C++ rejects.
        case IconKind::Rotate: {
            const float from = -0.35f * kPi;
            p.arc({0.5f, 0.52f}, 0.34f, from, 1.25f * kPi, kOrange, 0.1f);
            // The arc's first point, about (0.65, 0.22), worked out from the same centre and
            // radius so that the head can sit there. Changing the arc means changing this line
            // too.
            const P start{0.5f + 0.34f * std::cos(from), 0.52f + 0.34f * std::sin(from)};
            p.arrowhead({start.u + 0.04f, start.v - 0.06f}, {0.3f, 0.9f}, kOrange, 0.24f);
            p.disc({0.5f, 0.52f}, 0.07f, kWhite);
            break;
        }
        case IconKind::Undo:
            // The arc begins at its leftmost point, (0.22, 0.56), and the head, from v = 0.42 to
            // 0.66, is placed over that end. Redo is the mirror image: u becomes 1 - u, and the
            // head sits at the arc's other end.
            p.arc({0.52f, 0.56f}, 0.3f, -kPi, 0.25f * kPi, kWhite, 0.1f);
            p.arrowhead({0.22f, 0.66f}, {0, 1}, kWhite, 0.24f);
            break;
        case IconKind::Redo:
            p.arc({0.48f, 0.56f}, 0.3f, 0.75f * kPi, 2 * kPi, kWhite, 0.1f);
            p.arrowhead({0.78f, 0.66f}, {0, 1}, kWhite, 0.24f);
            break;
        case IconKind::Copy:
            p.frame({0.14f, 0.1f}, {0.68f, 0.7f}, kWhite, 0.08f, 0.06f);
            // The front sheet is filled so that it hides the part of the outlined sheet behind it.
            p.box({0.3f, 0.3f}, {0.86f, 0.9f}, kWhite, 0.06f);
            p.line({0.42f, 0.52f}, {0.74f, 0.52f}, kGrey, 0.06f);
            p.line({0.42f, 0.68f}, {0.74f, 0.68f}, kGrey, 0.06f);
            break;
        case IconKind::Cut:
            p.ring({0.3f, 0.76f}, 0.13f, kWhite, 0.08f);
            p.ring({0.7f, 0.76f}, 0.13f, kWhite, 0.08f);
            p.line({0.38f, 0.66f}, {0.72f, 0.1f}, kWhite, 0.08f);
            p.line({0.62f, 0.66f}, {0.28f, 0.1f}, kWhite, 0.08f);
            break;
        case IconKind::Paste:
            p.box({0.16f, 0.16f}, {0.84f, 0.94f}, kTan, 0.08f);
            p.box({0.28f, 0.3f}, {0.72f, 0.84f}, kWhite, 0.03f);
            p.box({0.34f, 0.08f}, {0.66f, 0.24f}, kGrey, 0.05f);
            break;
        case IconKind::Duplicate:
            p.box({0.1f, 0.1f}, {0.6f, 0.6f}, kGrey, 0.06f);
            p.box({0.36f, 0.36f}, {0.9f, 0.9f}, kWhite, 0.06f);
            p.line({0.63f, 0.48f}, {0.63f, 0.78f}, kGreen, 0.1f);
            p.line({0.48f, 0.63f}, {0.78f, 0.63f}, kGreen, 0.1f);
            break;
        case IconKind::Trash:
            p.line({0.18f, 0.24f}, {0.82f, 0.24f}, kRed, 0.09f);
            p.box({0.4f, 0.1f}, {0.6f, 0.2f}, kRed, 0.03f);
            p.polygon({{0.26f, 0.32f}, {0.74f, 0.32f}, {0.68f, 0.92f}, {0.32f, 0.92f}}, kRed);
            for (float u : {0.41f, 0.5f, 0.59f}) p.line({u, 0.42f}, {u, 0.82f}, kDark, 0.05f);
            break;
        case IconKind::Group:
            // Makes a dashed border: four dashes of 0.12 with gaps of 0.1 on each side, covering
            // 0.08-0.20, 0.30-0.42, 0.52-0.64 and 0.74-0.86.
            for (int i = 0; i < 4; ++i) {
                const float a = 0.08f + 0.22f * i, b = a + 0.12f;
                p.line({a, 0.08f}, {b, 0.08f}, kWhite, 0.06f);
                p.line({a, 0.92f}, {b, 0.92f}, kWhite, 0.06f);
                p.line({0.08f, a}, {0.08f, b}, kWhite, 0.06f);
                p.line({0.92f, a}, {0.92f, b}, kWhite, 0.06f);
            }
            p.box({0.22f, 0.22f}, {0.5f, 0.5f}, kBlue, 0.04f);
            p.box({0.5f, 0.5f}, {0.78f, 0.78f}, kBlue, 0.04f);
            break;
        case IconKind::Ungroup:
            p.box({0.1f, 0.1f}, {0.42f, 0.42f}, kBlue, 0.04f);
            p.box({0.58f, 0.58f}, {0.9f, 0.9f}, kBlue, 0.04f);
            p.arrow({0.48f, 0.48f}, {0.2f, 0.78f}, kWhite, 0.07f);
            break;
        case IconKind::Magnet:
            // The half circle ends at (0.22, 0.42) and (0.78, 0.42), exactly where the legs begin,
            // and both use thickness 0.2 so the bend and the legs read as one piece. The white
            // poles are 0.2 wide for the same reason.
            p.arc({0.5f, 0.42f}, 0.28f, kPi, 2 * kPi, kRed, 0.2f);
            p.line({0.22f, 0.42f}, {0.22f, 0.72f}, kRed, 0.2f);
            p.line({0.78f, 0.42f}, {0.78f, 0.72f}, kRed, 0.2f);
            p.box({0.12f, 0.72f}, {0.32f, 0.9f}, kWhite, 0);
            p.box({0.68f, 0.72f}, {0.88f, 0.9f}, kWhite, 0);
            break;
        case IconKind::Collisions:
            p.box({0.08f, 0.3f}, {0.48f, 0.7f}, kBlue, 0.04f);
            p.box({0.52f, 0.3f}, {0.92f, 0.7f}, kOrange, 0.04f);
            p.line({0.5f, 0.06f}, {0.5f, 0.22f}, kYellow, 0.07f);
            p.line({0.5f, 0.78f}, {0.5f, 0.94f}, kYellow, 0.07f);
            break;
        case IconKind::World:
            p.ring({0.5f, 0.5f}, 0.38f, kTeal, 0.08f);
            // The ellipse has the ring's own height, 0.38, so its top and bottom meet the ring
            // like meridians at the poles.
            p.ellipse({0.5f, 0.5f}, {0.16f, 0.38f}, kTeal, 0.07f);
            p.line({0.12f, 0.5f}, {0.88f, 0.5f}, kTeal, 0.07f);
            break;
        case IconKind::Local:
            p.block({0.5f, 0.34f}, 0.3f, {120, 160, 220}, {80, 120, 190}, {60, 95, 160});
            p.arrow({0.5f, 0.6f}, {0.5f, 0.06f}, kGreen, 0.06f);
            p.arrow({0.5f, 0.6f}, {0.94f, 0.82f}, kRed, 0.06f);
            break;
        case IconKind::Anchor:
            p.ring({0.5f, 0.18f}, 0.09f, kWhite, 0.07f);
            p.line({0.5f, 0.27f}, {0.5f, 0.88f}, kWhite, 0.09f);
            p.line({0.32f, 0.38f}, {0.68f, 0.38f}, kWhite, 0.08f);
            // Sweeps from 27 to 153 degrees, through the lowest point at v = 0.9, just beyond the
            // end of the shank.
            p.arc({0.5f, 0.58f}, 0.32f, 0.15f * kPi, 0.85f * kPi, kWhite, 0.09f);
            break;
        case IconKind::Play: p.polygon({{0.24f, 0.12f}, {0.86f, 0.5f}, {0.24f, 0.88f}}, kGreen); break;
        case IconKind::Stop: p.box({0.18f, 0.18f}, {0.82f, 0.82f}, kRed, 0.08f); break;
        case IconKind::Server:
            for (float a : {0.1f, 0.4f, 0.7f}) {
                p.box({0.14f, a}, {0.86f, a + 0.22f}, kGrey, 0.04f);
                p.disc({0.26f, a + 0.11f}, 0.04f, kGreen);
                p.line({0.42f, a + 0.11f}, {0.76f, a + 0.11f}, kDark, 0.05f);
            }
            break;
        case IconKind::Client:
            p.box({0.08f, 0.12f}, {0.92f, 0.7f}, kGrey, 0.05f);
            p.box({0.14f, 0.18f}, {0.86f, 0.64f}, {52, 104, 190}, 0.02f);
            p.box({0.42f, 0.7f}, {0.58f, 0.84f}, kGrey, 0);
            p.box({0.28f, 0.84f}, {0.72f, 0.9f}, kGrey, 0.02f);
            break;
        case IconKind::Players:
            // The grey figure goes first, so the larger blue one stands in front of it.
            p.person({0.36f, 0.5f}, 0.6f, kGrey);
            p.person({0.62f, 0.56f}, 0.66f, kBlue);
            break;
        case IconKind::Explorer:
            p.box({0.1f, 0.1f}, {0.34f, 0.3f}, kYellow, 0.04f);
            p.line({0.22f, 0.3f}, {0.22f, 0.82f}, kGrey, 0.06f);
            p.line({0.22f, 0.54f}, {0.44f, 0.54f}, kGrey, 0.06f);
            p.line({0.22f, 0.82f}, {0.44f, 0.82f}, kGrey, 0.06f);
            p.box({0.46f, 0.46f}, {0.9f, 0.62f}, kBlue, 0.03f);
            p.box({0.46f, 0.74f}, {0.9f, 0.9f}, kGreen, 0.03f);
            break;
        case IconKind::Properties:
            for (int i = 0; i < 3; ++i) {
                const float v = 0.22f + 0.28f * i;
                p.line({0.1f, v}, {0.9f, v}, kGrey, 0.07f);
                // The middle slider's knob sits to the right and the other two to the left.
                p.disc({i == 1 ? 0.66f : 0.34f, v}, 0.1f, kBlue);
            }
            break;
        case IconKind::Output:
            p.box({0.06f, 0.14f}, {0.94f, 0.86f}, kDark, 0.08f);
            p.frame({0.06f, 0.14f}, {0.94f, 0.86f}, kGrey, 0.06f, 0.08f);
            p.polyline({{0.2f, 0.36f}, {0.36f, 0.5f}, {0.2f, 0.64f}}, kGreen, 0.07f, false);
            p.line({0.44f, 0.66f}, {0.7f, 0.66f}, kWhite, 0.07f);
            break;
        case IconKind::Keyboard:
            p.box({0.04f, 0.24f}, {0.96f, 0.78f}, kGrey, 0.08f);
            for (int j = 0; j < 2; ++j) {
                for (int k = 0; k < 5; ++k) {
                    // Keys are 0.12 wide and repeat every 0.16, so five of them run from 0.12 to
                    // 0.88, centred on the keyboard.
                    p.box({0.12f + 0.16f * k, 0.32f + 0.16f * j}, {0.24f + 0.16f * k, 0.42f + 0.16f * j}, kDark,
                          0.02f);
                }
            }
            p.box({0.26f, 0.64f}, {0.74f, 0.72f}, kDark, 0.02f);
            break;
        case IconKind::ResetLayout:
            p.frame({0.08f, 0.1f}, {0.92f, 0.9f}, kWhite, 0.07f, 0.05f);
            p.line({0.34f, 0.1f}, {0.34f, 0.9f}, kWhite, 0.06f);
            p.line({0.34f, 0.62f}, {0.92f, 0.62f}, kWhite, 0.06f);
            p.box({0.37f, 0.14f}, {0.88f, 0.58f}, kBlue, 0.02f);
            break;
        case IconKind::Publish:
            p.disc({0.34f, 0.56f}, 0.2f, kWhite);
            p.disc({0.56f, 0.44f}, 0.26f, kWhite);
            p.disc({0.74f, 0.58f}, 0.18f, kWhite);
            // Fills the gaps under the three discs and gives the cloud a flat base; the arrow is
            // then drawn over it.
            p.box({0.2f, 0.56f}, {0.86f, 0.76f}, kWhite, 0.08f);
            p.arrow({0.52f, 0.86f}, {0.52f, 0.3f}, kBlue, 0.09f);
            break;
        case IconKind::Assets:
            p.box({0.18f, 0.06f}, {0.92f, 0.66f}, kGrey, 0.06f);
            p.picture({0.08f, 0.3f}, {0.82f, 0.92f});
            break;
        case IconKind::Block: p.block({0.5f, 0.3f}, 0.36f, kPartTop, kPartLeft, kPartRight); break;
        case IconKind::Ball:
            // Three discs, each smaller, lighter and further to the upper left, suggest a lit
            // sphere without a gradient.
            p.disc({0.5f, 0.5f}, 0.38f, {150, 156, 168});
            p.disc({0.42f, 0.42f}, 0.24f, {190, 196, 206});
            p.disc({0.36f, 0.34f}, 0.08f, {235, 238, 244});
            break;
        case IconKind::Cylinder:
            p.box({0.2f, 0.24f}, {0.8f, 0.78f}, {140, 146, 160}, 0);
            // The lower oval has the body's colour and rounds off its bottom edge; the lighter
            // upper one is drawn last to cover the body's straight top.
            p.oval({0.5f, 0.78f}, {0.3f, 0.12f}, {140, 146, 160});
            p.oval({0.5f, 0.24f}, {0.3f, 0.12f}, {205, 210, 218});
            break;
        case IconKind::Wedge:
            p.polygon({{0.1f, 0.84f}, {0.66f, 0.84f}, {0.66f, 0.2f}}, {190, 196, 206});
            p.polygon({{0.66f, 0.84f}, {0.9f, 0.7f}, {0.9f, 0.08f}, {0.66f, 0.2f}}, {118, 124, 138});
            break;
        case IconKind::Model:
            // The two lower blocks meet at u = 0.5, since each reaches 0.2 to the side, and the
            // top one comes last so that it overlaps them.
            for (P c : {P{0.3f, 0.5f}, P{0.7f, 0.5f}, P{0.5f, 0.16f}})
                p.block(c, 0.2f, {120, 170, 240}, {80, 130, 210}, {60, 100, 180});
            break;
        case IconKind::Folder:
            p.box({0.06f, 0.2f}, {0.44f, 0.36f}, kTan, 0.05f);
            p.box({0.06f, 0.3f}, {0.94f, 0.84f}, kYellow, 0.06f);
            break;
        case IconKind::Script: p.page(kBlue); break;
        case IconKind::LocalScript:
            p.page(kGreen);
            p.disc({0.76f, 0.78f}, 0.18f, kGreen);
            p.person({0.76f, 0.8f}, 0.24f, kWhite);
            break;
        case IconKind::RemoteEvent:
            p.polygon({{0.58f, 0.04f}, {0.2f, 0.56f}, {0.46f, 0.56f}, {0.36f, 0.96f}, {0.8f, 0.4f}, {0.52f, 0.4f}},
                      kYellow);
            break;
        case IconKind::Sound:
            p.polygon({{0.08f, 0.38f}, {0.26f, 0.38f}, {0.5f, 0.16f}, {0.5f, 0.84f}, {0.26f, 0.62f}, {0.08f, 0.62f}},
                      kWhite);
            // Both arcs share the centre (0.5, 0.5) and span 54 degrees either side of straight
            // right, so they look like waves spreading from the speaker.
            p.arc({0.5f, 0.5f}, 0.2f, -0.3f * kPi, 0.3f * kPi, kTeal, 0.07f);
            p.arc({0.5f, 0.5f}, 0.36f, -0.3f * kPi, 0.3f * kPi, kTeal, 0.07f);
            break;
        case IconKind::Decal:
        case IconKind::ImageLabel: p.picture({0.08f, 0.16f}, {0.92f, 0.84f}); break;
        case IconKind::ScreenGui:
            p.frame({0.06f, 0.12f}, {0.94f, 0.76f}, kTeal, 0.08f, 0.05f);
            p.box({0.16f, 0.22f}, {0.46f, 0.4f}, kTeal, 0.03f);
            p.line({0.36f, 0.88f}, {0.64f, 0.88f}, kTeal, 0.08f);
            break;
        case IconKind::Frame:
            // The fill is partly transparent, with alpha 160, while the outline is solid.
            p.box({0.1f, 0.16f}, {0.9f, 0.84f}, {70, 160, 160, 160}, 0.04f);
            p.frame({0.1f, 0.16f}, {0.9f, 0.84f}, kTeal, 0.07f, 0.04f);
            break;
        case IconKind::TextLabel:
            p.line({0.18f, 0.18f}, {0.82f, 0.18f}, kWhite, 0.13f);
            p.line({0.5f, 0.18f}, {0.5f, 0.86f}, kWhite, 0.13f);
            break;
        case IconKind::TextButton:
            p.box({0.04f, 0.18f}, {0.96f, 0.82f}, kPurple, 0.16f);
            p.line({0.32f, 0.34f}, {0.68f, 0.34f}, kWhite, 0.1f);
            p.line({0.5f, 0.34f}, {0.5f, 0.7f}, kWhite, 0.1f);
            break;
        case IconKind::ImageButton:
            p.box({0.04f, 0.1f}, {0.96f, 0.9f}, kPurple, 0.16f);
            p.picture({0.18f, 0.22f}, {0.82f, 0.78f});
            break;
        case IconKind::Accessory:
            p.box({0.08f, 0.66f}, {0.92f, 0.78f}, kDark, 0.05f);
            p.box({0.26f, 0.16f}, {0.74f, 0.7f}, kDark, 0.04f);
            p.box({0.26f, 0.54f}, {0.74f, 0.64f}, kRed, 0);
            p.frame({0.26f, 0.16f}, {0.74f, 0.7f}, kGrey, 0.04f, 0.04f);
            break;
        case IconKind::Humanoid: p.person({0.5f, 0.5f}, 0.86f, kYellow); break;
        case IconKind::Player: p.person({0.5f, 0.5f}, 0.86f, kBlue); break;
        case IconKind::Workspace:
            p.polygon({{0.5f, 0.3f}, {0.94f, 0.54f}, {0.5f, 0.78f}, {0.06f, 0.54f}}, kGreen);
            p.block({0.5f, 0.36f}, 0.16f, kPartTop, kPartLeft, kPartRight);
            p.disc({0.78f, 0.18f}, 0.09f, kYellow);
            break;
        case IconKind::Storage:
            p.box({0.08f, 0.3f}, {0.92f, 0.88f}, kTan, 0.05f);
            p.box({0.04f, 0.16f}, {0.96f, 0.34f}, {176, 128, 72}, 0.05f);
            p.box({0.4f, 0.44f}, {0.6f, 0.56f}, kDark, 0.02f);
            break;
        case IconKind::Gear: p.gear({0.5f, 0.5f}, 0.34f, kGrey); break;
        case IconKind::Lighting:
            p.disc({0.5f, 0.5f}, 0.2f, kYellow);
            for (int i = 0; i < 8; ++i) {
                const float a = i * kPi / 4;
                // Rays run from 0.3 to 0.42 from the centre, leaving a gap around the disc of
                // radius 0.2; they are 45 degrees apart.
                p.line({0.5f + 0.3f * std::cos(a), 0.5f + 0.3f * std::sin(a)},
                       {0.5f + 0.42f * std::cos(a), 0.5f + 0.42f * std::sin(a)}, kYellow, 0.07f);
            }
            break;
        case IconKind::Sky:
            p.disc({0.36f, 0.56f}, 0.18f, kWhite);
            p.disc({0.56f, 0.44f}, 0.22f, kWhite);
            p.disc({0.72f, 0.6f}, 0.15f, kWhite);
            p.box({0.2f, 0.56f}, {0.86f, 0.75f}, kWhite, 0.08f);
            break;
        case IconKind::Atmosphere:
            // Each arc is the top of a circle centred 0.5 below a, so its crest lies at v = a +
            // 0.08: 0.38, 0.58 and 0.78.
            for (float a : {0.3f, 0.5f, 0.7f}) p.arc({0.5f, a + 0.5f}, 0.42f, -0.78f * kPi, -0.22f * kPi, kTeal, 0.07f);
            break;
        case IconKind::Generic: p.polygon({{0.5f, 0.1f}, {0.88f, 0.5f}, {0.5f, 0.9f}, {0.12f, 0.5f}}, kGrey); break;
        // A kind without a case of its own leaves the square blank.
        default: break;
    }
}

// Pairs class names with their drawings; several classes may share one. Names are matched exactly,
// including case, and a class left out gets the Generic icon, so a new class needs an entry here
// only to look different.
constexpr std::pair<std::string_view, IconKind> kClassIcons[] = {
    {"Part", IconKind::Block}, {"Model", IconKind::Model}, {"Folder", IconKind::Folder},
    {"Script", IconKind::Script}, {"LocalScript", IconKind::LocalScript},
    {"RemoteEvent", IconKind::RemoteEvent}, {"Sound", IconKind::Sound}, {"Decal", IconKind::Decal},
    {"ScreenGui", IconKind::ScreenGui}, {"Frame", IconKind::Frame}, {"TextLabel", IconKind::TextLabel},
    {"TextButton", IconKind::TextButton}, {"ImageLabel", IconKind::ImageLabel},
    {"ImageButton", IconKind::ImageButton}, {"Accessory", IconKind::Accessory},
    {"Humanoid", IconKind::Humanoid}, {"Player", IconKind::Player}, {"Players", IconKind::Players},
    {"Workspace", IconKind::Workspace}, {"ReplicatedStorage", IconKind::Storage},
    {"ServerStorage", IconKind::Storage}, {"ServerScriptService", IconKind::Gear},
    {"StarterPlayer", IconKind::Players}, {"StarterGui", IconKind::ScreenGui}, {"RunService", IconKind::Gear},
    {"UserInputService", IconKind::Keyboard}, {"Lighting", IconKind::Lighting}, {"Sky", IconKind::Sky},
    {"Atmosphere", IconKind::Atmosphere},
};

}  // namespace

// The kind arrives as a plain integer, so it is checked against the range before the cast. A null
// list or a kind outside 0 to kIconKindCount - 1 draws nothing.
void drawIcon(ImDrawList* drawList, std::int32_t kind, const ImVec2& pos, float size, bool disabled) {
    if (!drawList || kind < 0 || kind >= kIconKindCount) return;
    Painter painter(drawList, pos, size, disabled);
    paint(painter, static_cast<IconKind>(kind));
}

// Walks the table from the start, which costs a string comparison per entry passed; a caller may
// keep the returned number and hand it to drawIcon() later.
std::int32_t classIconKind(std::string_view className) {
    for (const auto& [name, kind] : kClassIcons) {
        if (name == className) return static_cast<std::int32_t>(kind);
    }
    return static_cast<std::int32_t>(IconKind::Generic);
}

void drawClassIcon(std::int32_t kind, bool disabled) {
    const float s = ImGui::GetFontSize();
    // The position is read before Dummy, which reserves a square of one font size in the layout
    // and moves the cursor past it. The icon is then drawn into that reserved space.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(s, s));
    drawIcon(ImGui::GetWindowDrawList(), kind, pos, s, disabled);
}

// Lets ImGui handle the hit test through an invisible button and paints the background, icon and
// label by hand over the same rectangle. With a 16 pixel font and a label 40 wide and 16 high, the
// icon is 25.6 pixels and the button 52.8 by 51.2. Returns true on the frame of a click, provided
// the button is enabled.
bool iconButton(const char* label, std::int32_t kind, bool selected, bool enabled, const char* tooltip) {
    const float f = ImGui::GetFontSize();
    const float icon = 1.6f * f;
    // The last argument leaves out anything after "##", so the measured width matches the text
    // drawn below.
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 size(std::max(icon, labelSize.x) + 0.8f * f, icon + labelSize.y + 0.6f * f);
    // The whole label, including any "##" part, keeps the shared "##button" name distinct; two
    // buttons in one ID scope need different labels.
    ImGui::PushID(label);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::InvisibleButton("##button", size);
    ImGui::EndDisabled();
    // Asked right after the button, since it refers to the last item. Disabled buttons count as
    // hovered too, so that their tooltip can still appear.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // A selected button keeps its background even when disabled, but hovering lights up an enabled
    // one only.
    if (selected || (hovered && enabled)) {
        list->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y),
                            ImGui::GetColorU32(selected ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered), 0.3f * f);
    }
    // Above the icon lie 0.2f, and the label starts 0.35f below the icon's height, which leaves
    // 0.25f under the text. Greying is requested here because this drawing happens outside the
    // disabled block.
    drawIcon(list, kind, ImVec2(pos.x + (size.x - icon) / 2, pos.y + 0.2f * f), icon, !enabled);
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    list->AddText(ImVec2(pos.x + (size.x - labelSize.x) / 2, pos.y + icon + 0.35f * f),
                  ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled), label, labelEnd);
    // Passing the text through "%s" keeps percent signs in a tooltip from being read as format
    // codes.
    if (tooltip && hovered) ImGui::SetTooltip("%s", tooltip);
    ImGui::PopID();
    return pressed && enabled;
}

// A square variant of iconButton() whose label is not shown and serves just as the ID, so it must
// still be distinct among its neighbours. The caller sets the size instead of the font.
bool smallIconButton(const char* label, std::int32_t kind, bool enabled, const char* tooltip, float size) {
    ImGui::PushID(label);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::InvisibleButton("##button", ImVec2(size, size));
    ImGui::EndDisabled();
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (hovered && enabled) {
        list->AddRectFilled(pos, ImVec2(pos.x + size, pos.y + size), ImGui::GetColorU32(ImGuiCol_ButtonHovered),
                            0.2f * size);
    }
    // The icon takes 80% of the square and is centred: at size 20 it is 16 pixels with a 2 pixel
    // margin on each side.
    const float icon = 0.8f * size;
    drawIcon(list, kind, ImVec2(pos.x + (size - icon) / 2, pos.y + (size - icon) / 2), icon, !enabled);
    if (tooltip && hovered) ImGui::SetTooltip("%s", tooltip);
    ImGui::PopID();
    return pressed && enabled;
}

}  // namespace orvane::editor
