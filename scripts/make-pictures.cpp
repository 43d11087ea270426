// Draws the Slow Reveal pictures and the pack logo with libvips and writes
// the picture pack packs/bonus-picture-reveal.json (pictures as PNG data URIs);
// the logo of packs/bonus-party-mix.json is drawn here too.
//
// Not part of the main build: scripts/make-pictures.sh compiles and runs it.
//
// Every shape is a mask computed from pixel coordinates (rectangles, discs,
// ellipses, convex polygons), filled with one colour. Pictures are drawn at
// SUPER times their final size and box-shrunk, which gives smooth edges
// without any drawing library beyond vips itself.

#include <vips/vips8>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

using vips::VImage;
using Json = nlohmann::ordered_json;

namespace {

constexpr int SUPER = 4;          // supersampling factor for anti-aliased edges
constexpr int WIDTH = 320;        // every reveal picture is WIDTH x HEIGHT
constexpr int HEIGHT = 200;
constexpr int LOGO_SIZE = 160;

using Rgb = std::vector<double>;
struct Pt { double x, y; };

/// A picture being drawn, addressed in final-size units (0..w, 0..h).
class Canvas {
public:
    Canvas(int w, int h, const Rgb& background) : w_(w), h_(h) {
        auto xy = VImage::xyz(w * SUPER, h * SUPER);
        // Pixel centres, in final-size units.
        x_ = (xy[0] + 0.5) / SUPER;
        y_ = (xy[1] + 0.5) / SUPER;
        x_ = x_.copy_memory();
        y_ = y_.copy_memory();
        img_ = VImage::black(w * SUPER, h * SUPER, VImage::option()->set("bands", 3))
                   .new_from_image(background)
                   .copy_memory();
    }

    int w() const { return w_; }
    int h() const { return h_; }

    VImage rect_mask(double x0, double y0, double x1, double y1) const {
        return (x_ >= x0) & (x_ < x1) & (y_ >= y0) & (y_ < y1);
    }
    VImage ellipse_mask(double cx, double cy, double rx, double ry) const {
        auto dx = (x_ - cx) / rx;
        auto dy = (y_ - cy) / ry;
        return (dx * dx + dy * dy) <= 1.0;
    }
    VImage disc_mask(double cx, double cy, double r) const { return ellipse_mask(cx, cy, r, r); }

    /// Inside of a convex polygon; the points may go either way round.
    VImage polygon_mask(const std::vector<Pt>& pts) const {
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Pt& a = pts[i];
            const Pt& b = pts[(i + 1) % pts.size()];
            area += a.x * b.y - b.x * a.y;
        }
        const double sign = area >= 0 ? 1.0 : -1.0;
        VImage inside;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Pt& a = pts[i];
            const Pt& b = pts[(i + 1) % pts.size()];
            // Cross product of the edge with the point: same sign as the
            // polygon's winding means the point is on the inner side.
            auto side = ((x_ - a.x) * (b.y - a.y) - (y_ - a.y) * (b.x - a.x)) * -sign;
            auto half = side >= 0.0;
            inside = i == 0 ? half : (inside & half);
        }
        return inside;
    }

    /// A straight band of the given thickness from a to b (a thick line).
    VImage band_mask(Pt a, Pt b, double thickness) const {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        const double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
        return polygon_mask({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny},
                             {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }

    void fill(const VImage& mask, const Rgb& colour) {
        img_ = mask.ifthenelse(colour, img_).copy_memory();
    }
    void rect(double x0, double y0, double x1, double y1, const Rgb& c) { fill(rect_mask(x0, y0, x1, y1), c); }
    void disc(double cx, double cy, double r, const Rgb& c) { fill(disc_mask(cx, cy, r), c); }
    void ellipse(double cx, double cy, double rx, double ry, const Rgb& c) { fill(ellipse_mask(cx, cy, rx, ry), c); }
    void polygon(const std::vector<Pt>& pts, const Rgb& c) { fill(polygon_mask(pts), c); }
    void band(Pt a, Pt b, double t, const Rgb& c) { fill(band_mask(a, b, t), c); }

    /// Text centred on (cx, cy), height about `size` final units.
    void text(const std::string& words, double cx, double cy, double size, const Rgb& colour) {
        auto font = "DejaVu Sans Bold " + std::to_string(int(size * SUPER));
        auto mask = VImage::text(words.c_str(), VImage::option()->set("font", font.c_str()));
        const int left = int(cx * SUPER) - mask.width() / 2;
        const int top = int(cy * SUPER) - mask.height() / 2;
        auto ink = img_.new_from_image(colour);
        auto placed = mask.embed(left, top, img_.width(), img_.height());
        // The text mask is 0..255 coverage: blend the ink in by it.
        auto alpha = placed.cast(VIPS_FORMAT_FLOAT) / 255.0;
        img_ = (ink * alpha + img_ * (1.0 - alpha)).cast(VIPS_FORMAT_UCHAR).copy_memory();
    }

    /// The finished picture at its final size.
    VImage finish() const { return img_.shrink(SUPER, SUPER).cast(VIPS_FORMAT_UCHAR); }

    /// The finished picture with everything outside `shape` transparent.
    VImage finish(const VImage& shape) const {
        auto alpha = shape.ifthenelse(255.0, 0.0).cast(VIPS_FORMAT_UCHAR);
        return img_.bandjoin(alpha).shrink(SUPER, SUPER).cast(VIPS_FORMAT_UCHAR);
    }

private:
    int w_, h_;
    VImage x_, y_, img_;
};

// ---- colours ---------------------------------------------------------------

Rgb hex(unsigned v) { return {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)}; }

const Rgb BACKDROP = hex(0xE6EBF2);   // around flags that are not 16:10
const Rgb WHITE = hex(0xFFFFFF);
const Rgb BLACK = hex(0x000000);

// ---- flags -----------------------------------------------------------------

/// The flag's own rectangle inside the canvas, fitted and centred at its
/// true proportions (width : height).
struct Frame {
    double x, y, w, h;
    double px(double fx) const { return x + fx * w; }
    double py(double fy) const { return y + fy * h; }
};

Frame fit_flag(Canvas& c, double ratio) {
    double fw = c.w() - 20, fh = fw / ratio;
    if (fh > c.h() - 20) { fh = c.h() - 20; fw = fh * ratio; }
    Frame f{(c.w() - fw) / 2, (c.h() - fh) / 2, fw, fh};
    // A soft shadow under the cloth so light flags stand out from the backdrop.
    c.rect(f.x + 3, f.y + 4, f.x + f.w + 3, f.y + f.h + 4, hex(0xC5CCD6));
    return f;
}

void frect(Canvas& c, const Frame& f, double x0, double y0, double x1, double y1, const Rgb& col) {
    c.rect(f.px(x0), f.py(y0), f.px(x1), f.py(y1), col);
}

void vertical_tricolour(Canvas& c, double ratio, const Rgb& a, const Rgb& b, const Rgb& d) {
    Frame f = fit_flag(c, ratio);
    frect(c, f, 0, 0, 1.0 / 3, 1, a);
    frect(c, f, 1.0 / 3, 0, 2.0 / 3, 1, b);
    frect(c, f, 2.0 / 3, 0, 1, 1, d);
}

void horizontal_stripes(Canvas& c, double ratio, const std::vector<Rgb>& stripes) {
    Frame f = fit_flag(c, ratio);
    const double n = double(stripes.size());
    for (size_t i = 0; i < stripes.size(); ++i) frect(c, f, 0, i / n, 1, (i + 1) / n, stripes[i]);
}

/// A Nordic cross flag; the cross's vertical bar starts at `bar_x` (fraction
/// of the width) and the bars are `bar_w` (fraction of the width) and
/// `bar_h` (fraction of the height) thick.
void nordic_cross(Canvas& c, double ratio, const Rgb& field, const Rgb& cross, double bar_x, double bar_w,
                  double bar_h) {
    Frame f = fit_flag(c, ratio);
    frect(c, f, 0, 0, 1, 1, field);
    frect(c, f, bar_x, 0, bar_x + bar_w, 1, cross);
    frect(c, f, 0, 0.5 - bar_h / 2, 1, 0.5 + bar_h / 2, cross);
}

void draw_france(Canvas& c) { vertical_tricolour(c, 1.5, hex(0x0055A4), WHITE, hex(0xEF4135)); }
void draw_italy(Canvas& c) { vertical_tricolour(c, 1.5, hex(0x009246), WHITE, hex(0xCE2B37)); }
void draw_ireland(Canvas& c) { vertical_tricolour(c, 2.0, hex(0x169B62), WHITE, hex(0xFF883E)); }
void draw_belgium(Canvas& c) { vertical_tricolour(c, 15.0 / 13, BLACK, hex(0xFDDA24), hex(0xEF3340)); }
void draw_nigeria(Canvas& c) { vertical_tricolour(c, 2.0, hex(0x008751), WHITE, hex(0x008751)); }
void draw_germany(Canvas& c) { horizontal_stripes(c, 5.0 / 3, {BLACK, hex(0xDD0000), hex(0xFFCE00)}); }
void draw_austria(Canvas& c) { horizontal_stripes(c, 1.5, {hex(0xC8102E), WHITE, hex(0xC8102E)}); }
void draw_netherlands(Canvas& c) { horizontal_stripes(c, 1.5, {hex(0xAE1C28), WHITE, hex(0x21468B)}); }
void draw_ukraine(Canvas& c) { horizontal_stripes(c, 1.5, {hex(0x0057B7), hex(0xFFD700)}); }
void draw_poland(Canvas& c) { horizontal_stripes(c, 1.6, {WHITE, hex(0xDC143C)}); }

void draw_sweden(Canvas& c) {
    // 5 + 2 + 9 across, 4 + 2 + 4 down.
    nordic_cross(c, 1.6, hex(0x006AA7), hex(0xFECC00), 5.0 / 16, 2.0 / 16, 2.0 / 10);
}
void draw_denmark(Canvas& c) {
    // 12 + 4 + 21 across, 12 + 4 + 12 down.
    nordic_cross(c, 37.0 / 28, hex(0xC8102E), WHITE, 12.0 / 37, 4.0 / 37, 4.0 / 28);
}
void draw_finland(Canvas& c) {
    // 5 + 3 + 10 across, 4 + 3 + 4 down.
    nordic_cross(c, 18.0 / 11, WHITE, hex(0x002F6C), 5.0 / 18, 3.0 / 18, 3.0 / 11);
}

void draw_japan(Canvas& c) {
    Frame f = fit_flag(c, 1.5);
    frect(c, f, 0, 0, 1, 1, WHITE);
    c.disc(f.px(0.5), f.py(0.5), f.h * 0.3, hex(0xBC002D));
}

void draw_bangladesh(Canvas& c) {
    // The disc sits a little towards the hoist: centre at 9/20 of the length.
    Frame f = fit_flag(c, 10.0 / 6);
    frect(c, f, 0, 0, 1, 1, hex(0x006A4E));
    c.disc(f.px(0.45), f.py(0.5), f.w * 0.2, hex(0xF42A41));
}

void draw_switzerland(Canvas& c) {
    Frame f = fit_flag(c, 1.0);
    frect(c, f, 0, 0, 1, 1, hex(0xDA291C));
    // Arms 6/32 wide, the whole cross 20/32 across.
    frect(c, f, 13.0 / 32, 6.0 / 32, 19.0 / 32, 26.0 / 32, WHITE);
    frect(c, f, 6.0 / 32, 13.0 / 32, 26.0 / 32, 19.0 / 32, WHITE);
}

void draw_greece(Canvas& c) {
    // Nine stripes, blue first; a blue canton five stripes tall with a white cross.
    const Rgb blue = hex(0x0D5EAF);
    Frame f = fit_flag(c, 1.5);
    for (int i = 0; i < 9; ++i) frect(c, f, 0, i / 9.0, 1, (i + 1) / 9.0, i % 2 ? WHITE : blue);
    const double cw = (5.0 / 9) * f.h / f.w;  // canton width as a fraction of the length
    frect(c, f, 0, 0, cw, 5.0 / 9, blue);
    frect(c, f, 0, 2.0 / 9, cw, 3.0 / 9, WHITE);
    frect(c, f, cw * 2 / 5, 0, cw * 3 / 5, 5.0 / 9, WHITE);
}

void draw_czechia(Canvas& c) {
    Frame f = fit_flag(c, 1.5);
    frect(c, f, 0, 0, 1, 0.5, WHITE);
    frect(c, f, 0, 0.5, 1, 1, hex(0xD7141A));
    c.polygon({{f.px(0), f.py(0)}, {f.px(0.5), f.py(0.5)}, {f.px(0), f.py(1)}}, hex(0x11457E));
}

void draw_jamaica(Canvas& c) {
    Frame f = fit_flag(c, 2.0);
    const Rgb green = hex(0x009B3A), gold = hex(0xFED100);
    frect(c, f, 0, 0, 1, 1, green);
    // Black triangles at the hoist and the fly, then the gold saltire on top.
    c.polygon({{f.px(0), f.py(0)}, {f.px(0.5), f.py(0.5)}, {f.px(0), f.py(1)}}, BLACK);
    c.polygon({{f.px(1), f.py(0)}, {f.px(0.5), f.py(0.5)}, {f.px(1), f.py(1)}}, BLACK);
    const double t = f.h / 6;
    c.band({f.px(0), f.py(0)}, {f.px(1), f.py(1)}, t, gold);
    c.band({f.px(0), f.py(1)}, {f.px(1), f.py(0)}, t, gold);
    // Trim the saltire's ends to the cloth.
    c.fill(c.rect_mask(0, 0, c.w(), f.y) | c.rect_mask(0, f.y + f.h, c.w(), c.h()) |
               c.rect_mask(0, 0, f.x, c.h()) | c.rect_mask(f.x + f.w, 0, c.w(), c.h()),
           BACKDROP);
    c.rect(f.x + 3, f.y + f.h, f.x + f.w + 3, f.y + f.h + 4, hex(0xC5CCD6));
    c.rect(f.x + f.w, f.y + 4, f.x + f.w + 3, f.y + f.h + 4, hex(0xC5CCD6));
}

// ---- things ----------------------------------------------------------------

const Rgb SKY = hex(0x8FD3FF);
const Rgb GRASS = hex(0x5DBB4A);

void ground(Canvas& c, double top) { c.rect(0, top, c.w(), c.h(), GRASS); }

void draw_sun(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    const double cx = 160, cy = 100;
    const Rgb ray = hex(0xFFB703);
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        c.band({cx + 50 * std::cos(a), cy + 50 * std::sin(a)}, {cx + 88 * std::cos(a), cy + 88 * std::sin(a)}, 10,
               ray);
    }
    c.disc(cx, cy, 45, hex(0xFFD60A));
    // A friendly face.
    c.disc(cx - 15, cy - 10, 5, hex(0x6B4226));
    c.disc(cx + 15, cy - 10, 5, hex(0x6B4226));
    c.fill(c.ellipse_mask(cx, cy + 10, 22, 16) & c.rect_mask(cx - 30, cy + 12, cx + 30, cy + 40), hex(0x6B4226));
}

void draw_house(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    ground(c, 165);
    c.rect(95, 95, 225, 170, hex(0xF4D6A0));                             // walls
    c.rect(190, 45, 206, 80, hex(0x7F4F24));                             // chimney
    c.polygon({{80, 98}, {160, 35}, {240, 98}}, hex(0xC0392B));         // roof
    c.rect(145, 125, 175, 170, hex(0x7F4F24));                           // door
    c.disc(169, 148, 2.5, hex(0xFFD60A));
    for (double x : {107.0, 188.0}) {                                    // windows
        c.rect(x, 110, x + 26, 136, WHITE);
        c.rect(x + 3, 113, x + 23, 133, hex(0x6EC6FF));
        c.rect(x + 12, 110, x + 14, 136, WHITE);
        c.rect(x, 122, x + 26, 124, WHITE);
    }
}

void draw_tree(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    ground(c, 170);
    c.rect(148, 105, 172, 178, hex(0x8B5A2B));
    const Rgb leaf = hex(0x2E8B3E);
    c.disc(160, 70, 45, leaf);
    c.disc(125, 95, 33, leaf);
    c.disc(195, 95, 33, leaf);
    c.disc(160, 105, 30, leaf);
    for (Pt p : {Pt{140, 60}, Pt{178, 80}, Pt{130, 100}, Pt{192, 108}, Pt{162, 45}})
        c.disc(p.x, p.y, 6, hex(0xE63946));                              // apples
}

void draw_snowman(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x2B4C7E));
    c.rect(0, 172, c.w(), c.h(), hex(0xD6E4F5));
    for (Pt p : {Pt{40, 30}, Pt{90, 70}, Pt{250, 40}, Pt{285, 95}, Pt{60, 120}, Pt{215, 20}})
        c.disc(p.x, p.y, 3, WHITE);                                      // falling snow
    c.disc(160, 140, 42, WHITE);
    c.disc(160, 82, 30, WHITE);
    c.disc(160, 38, 22, WHITE);
    c.rect(137, 6, 183, 20, BLACK);                                      // hat
    c.rect(128, 18, 192, 22, BLACK);
    c.disc(152, 34, 3, BLACK);
    c.disc(168, 34, 3, BLACK);
    c.polygon({{160, 39}, {185, 43}, {160, 46}}, hex(0xFF8C1A));         // carrot nose
    for (double y : {72.0, 86.0, 100.0}) c.disc(160, y, 3.5, BLACK);
    c.band({131, 82}, {92, 60}, 4, hex(0x6B4226));                       // stick arms
    c.band({189, 82}, {228, 60}, 4, hex(0x6B4226));
}

void draw_sailboat(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    c.rect(0, 150, c.w(), c.h(), hex(0x1D6FB8));
    c.polygon({{90, 140}, {230, 140}, {205, 165}, {115, 165}}, hex(0x8B4513));  // hull
    c.rect(158, 30, 163, 142, hex(0x5A3A1A));                                     // mast
    c.polygon({{156, 35}, {156, 132}, {95, 132}}, WHITE);                         // sails
    c.polygon({{166, 45}, {166, 132}, {215, 132}}, hex(0xFFE8A3));
    c.polygon({{163, 30}, {185, 37}, {163, 44}}, hex(0xE63946));                  // pennant
    c.disc(265, 40, 20, hex(0xFFD60A));
}

void draw_ice_cream(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xFFE3EC));
    const std::vector<Pt> cone{{125, 95}, {195, 95}, {160, 192}};
    c.polygon(cone, hex(0xD9A25F));
    // Waffle pattern: two sets of diagonal lines, kept inside the cone.
    auto inside = c.polygon_mask(cone);
    for (int i = -6; i <= 6; ++i) {
        const double x = 160 + i * 14;
        c.fill(inside & c.band_mask({x - 60, 80}, {x + 60, 200}, 2.5), hex(0xB07A3C));
        c.fill(inside & c.band_mask({x + 60, 80}, {x - 60, 200}, 2.5), hex(0xB07A3C));
    }
    c.disc(160, 78, 38, hex(0xFFC0CB));                                  // strawberry scoop
    c.disc(160, 42, 28, hex(0x7B4B2A));                                  // chocolate scoop
    c.disc(160, 14, 9, hex(0xD62828));                                   // cherry
}

void draw_lighthouse(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x14213D));
    c.rect(0, 165, c.w(), c.h(), hex(0x1D3557));
    c.polygon({{160, 48}, {300, 20}, {300, 80}}, hex(0xFFF3B0));         // beam
    c.polygon({{135, 170}, {185, 170}, {175, 60}, {145, 60}}, WHITE);    // tower
    const auto tower = c.polygon_mask({{135, 170}, {185, 170}, {175, 60}, {145, 60}});
    for (double y : {75.0, 112.0, 148.0}) c.fill(tower & c.rect_mask(0, y, c.w(), y + 16), hex(0xD62828));
    c.rect(142, 35, 178, 60, hex(0xFFD60A));                             // lamp room
    c.polygon({{138, 36}, {182, 36}, {160, 18}}, hex(0xD62828));
    c.rect(120, 168, 200, 180, hex(0x6C757D));                           // rock
}

// ---- the logo --------------------------------------------------------------

/// A round badge: a ring, a face, an emblem drawn on it and a label below.
VImage draw_badge(const Rgb& ring, const Rgb& face, const std::string& label,
                  const std::function<void(Canvas&, double)>& emblem) {
    Canvas c(LOGO_SIZE, LOGO_SIZE, WHITE);
    const double m = LOGO_SIZE / 2.0;
    c.disc(m, m, m - 2, ring);
    c.disc(m, m, m - 12, face);
    emblem(c, m);
    c.text(label, m, m + 50, 17, WHITE);
    return c.finish(c.disc_mask(m, m, m - 2));
}

/// The party pack's logo: a gold star.
VImage draw_party_logo() {
    return draw_badge(hex(0x5B2A86), hex(0x7B3FB0), "BONUS", [](Canvas& c, double m) {
        // A five-pointed star: a pentagon core plus five tip triangles.
        std::vector<Pt> outer, inner;
        for (int i = 0; i < 5; ++i) {
            const double a = -M_PI / 2 + i * 2 * M_PI / 5;
            const double b = a + M_PI / 5;
            outer.push_back({m + 52 * std::cos(a), m - 14 + 52 * std::sin(a)});
            inner.push_back({m + 21 * std::cos(b), m - 14 + 21 * std::sin(b)});
        }
        const Rgb gold = hex(0xFFD60A);
        c.polygon(inner, gold);
        for (int i = 0; i < 5; ++i) c.polygon({inner[(i + 4) % 5], outer[i], inner[i]}, gold);
    });
}

/// The picture pack's logo: a framed little landscape.
VImage draw_picture_logo() {
    return draw_badge(hex(0x0B6E4F), hex(0x17A673), "REVEAL", [](Canvas& c, double m) {
        const double x0 = m - 44, y0 = m - 50, x1 = m + 44, y1 = m + 26;
        c.rect(x0 - 5, y0 - 5, x1 + 5, y1 + 5, WHITE);
        c.rect(x0, y0, x1, y1, SKY);
        c.disc(x1 - 20, y0 + 18, 10, hex(0xFFD60A));
        c.fill(c.polygon_mask({{x0, y1}, {x0 + 32, y0 + 30}, {x0 + 64, y1}}) & c.rect_mask(x0, y0, x1, y1),
               hex(0x2E8B3E));
        c.fill(c.polygon_mask({{x0 + 30, y1}, {x0 + 62, y0 + 40}, {x0 + 94, y1}}) & c.rect_mask(x0, y0, x1, y1),
               hex(0x1F6E30));
    });
}

/// Puts `uri` into the pack file at `path` as its "logo" line, keeping the
/// hand-written layout of the rest of the file: an existing logo line is
/// replaced, otherwise the line goes after the "name" line.
void set_logo_line(const std::string& path, const std::string& uri) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("could not read " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "  \"logo\": \"" + uri + "\",\n";
    auto at = text.find("\n  \"logo\": ");
    if (at != std::string::npos) {
        auto end = text.find('\n', at + 1);
        text.replace(at + 1, end - at, line);
    } else {
        auto name = text.find("\n  \"name\": ");
        if (name == std::string::npos) throw std::runtime_error(path + " has no \"name\" line");
        auto end = text.find('\n', name + 1);
        text.insert(end + 1, line);
    }
    // Never leave a broken pack behind.
    auto check = Json::parse(text);
    if (check.value("logo", "") != uri) throw std::runtime_error("logo did not land in " + path);
    std::ofstream(path, std::ios::binary) << text;
}

// ---- output ----------------------------------------------------------------

std::string base64(const void* data, size_t size) {
    static const char* ABC = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        unsigned v = p[i] << 16;
        if (i + 1 < size) v |= p[i + 1] << 8;
        if (i + 2 < size) v |= p[i + 2];
        out += ABC[(v >> 18) & 63];
        out += ABC[(v >> 12) & 63];
        out += i + 1 < size ? ABC[(v >> 6) & 63] : '=';
        out += i + 2 < size ? ABC[v & 63] : '=';
    }
    return out;
}

std::string png_data_uri(const VImage& img, const std::string& save_copy) {
    // A palette keeps flat-coloured pictures to a few KB. Pictures with an
    // alpha band are saved as plain RGBA: palette quantisation scrambles
    // them in the libvips of Debian 12.
    VipsBlob* blob = img.pngsave_buffer(
        VImage::option()->set("compression", 9)->set("palette", img.bands() == 3)->set("strip", true));
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    std::string uri = "data:image/png;base64," + base64(data, size);
    if (!save_copy.empty()) {
        std::ofstream(save_copy, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
    }
    std::cout << "  " << (save_copy.empty() ? "(picture)" : save_copy) << ": " << img.width() << "x"
              << img.height() << ", " << size << " bytes\n";
    vips_area_unref(VIPS_AREA(blob));
    return uri;
}

struct Reveal {
    const char* id;
    std::function<void(Canvas&)> draw;
    const char* text;
    std::vector<std::string> options;
    int answer;
};

const char* FLAG_Q = "Which country's flag is this?";
const char* THING_Q = "What is this picture?";

std::vector<Reveal> reveals() {
    return {
        {"flag-france", draw_france, FLAG_Q, {"Netherlands", "France", "Russia", "Italy", "Chad", "Croatia"}, 1},
        {"flag-italy", draw_italy, FLAG_Q, {"Ireland", "Mexico", "Hungary", "Italy", "Bulgaria", "Nigeria"}, 3},
        {"flag-germany", draw_germany, FLAG_Q, {"Belgium", "Spain", "Germany", "Uganda", "Austria", "Lithuania"}, 2},
        {"flag-japan", draw_japan, FLAG_Q, {"Bangladesh", "South Korea", "China", "Japan", "Canada", "Tunisia"}, 3},
        {"flag-sweden", draw_sweden, FLAG_Q, {"Norway", "Finland", "Denmark", "Iceland", "Sweden", "Ukraine"}, 4},
        {"flag-switzerland", draw_switzerland, FLAG_Q,
         {"Denmark", "Switzerland", "Austria", "Georgia", "Tonga", "England"}, 1},
        {"flag-greece", draw_greece, FLAG_Q, {"Greece", "Uruguay", "Israel", "Finland", "Cyprus", "Argentina"}, 0},
        {"flag-bangladesh", draw_bangladesh, FLAG_Q,
         {"Japan", "Pakistan", "Palau", "Bangladesh", "Brazil", "Laos"}, 3},
        {"flag-nigeria", draw_nigeria, FLAG_Q, {"Ireland", "Nigeria", "Pakistan", "Italy", "Kenya", "Mexico"}, 1},
        {"flag-ukraine", draw_ukraine, FLAG_Q, {"Sweden", "Kazakhstan", "Ukraine", "Poland", "Romania", "Colombia"}, 2},
        {"flag-austria", draw_austria, FLAG_Q, {"Latvia", "Canada", "Poland", "Lebanon", "Peru", "Austria"}, 5},
        {"flag-poland", draw_poland, FLAG_Q, {"Indonesia", "Monaco", "Poland", "Austria", "Japan", "Malta"}, 2},
        {"flag-ireland", draw_ireland, FLAG_Q, {"Italy", "India", "Ireland", "Hungary", "Mexico", "Niger"}, 2},
        {"flag-denmark", draw_denmark, FLAG_Q, {"Switzerland", "Norway", "Denmark", "Sweden", "England", "Iceland"}, 2},
        {"flag-finland", draw_finland, FLAG_Q, {"Greece", "Iceland", "Sweden", "Finland", "Scotland", "Estonia"}, 3},
        {"flag-belgium", draw_belgium, FLAG_Q, {"Germany", "Belgium", "Romania", "Chad", "Mali", "Andorra"}, 1},
        {"flag-netherlands", draw_netherlands, FLAG_Q,
         {"France", "Russia", "Yemen", "Netherlands", "Croatia", "Serbia"}, 3},
        {"flag-czechia", draw_czechia, FLAG_Q,
         {"Philippines", "Czech Republic", "Slovakia", "Poland", "Cuba", "Sudan"}, 1},
        {"flag-jamaica", draw_jamaica, FLAG_Q, {"Scotland", "Brazil", "South Africa", "Jamaica", "Ghana", "Guyana"}, 3},
        {"thing-sun", draw_sun, THING_Q, {"An orange", "A sunflower", "The Sun", "A gold coin", "A lemon", "A clock"}, 2},
        {"thing-house", draw_house, THING_Q, {"A tent", "A barn", "A castle", "A house", "A church", "A shop"}, 3},
        {"thing-tree", draw_tree, THING_Q,
         {"A head of broccoli", "An apple tree", "A cloud", "A mushroom", "A cactus", "A lollipop"}, 1},
        {"thing-snowman", draw_snowman, THING_Q,
         {"A snowman", "A ghost", "A cloud", "A polar bear", "A penguin", "A marshmallow"}, 0},
        {"thing-sailboat", draw_sailboat, THING_Q,
         {"A submarine", "A kite", "A canoe", "A sailing boat", "A pirate flag", "A windmill"}, 3},
        {"thing-ice-cream", draw_ice_cream, THING_Q,
         {"A cupcake", "A traffic light", "An ice-cream cone", "A party hat", "A carrot", "A snowman"}, 2},
        {"thing-lighthouse", draw_lighthouse, THING_Q,
         {"A rocket", "A lighthouse", "A candle", "A windmill", "A chimney", "A castle tower"}, 1},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) vips_error_exit(nullptr);
    // make-pictures PACKS_DIR [PREVIEW_DIR]
    if (argc < 2) {
        std::cerr << "usage: make-pictures PACKS_DIR [PREVIEW_DIR]\n";
        return 2;
    }
    const std::string packs = argv[1];
    const std::string out_path = packs + "/bonus-picture-reveal.json";
    const std::string preview = argc > 2 ? argv[2] : "";
    auto copy_name = [&](const std::string& id) { return preview.empty() ? "" : preview + "/" + id + ".png"; };

    try {
        std::cout << "logos\n";
        set_logo_line(packs + "/bonus-party-mix.json", png_data_uri(draw_party_logo(), copy_name("logo-party")));
        Json pack;
        pack["id"] = "ploverly-bonus-picture-reveal";
        pack["name"] = "Picture Reveal";
        pack["version"] = "1.0.0";
        pack["logo"] = png_data_uri(draw_picture_logo(), copy_name("logo-picture"));
        pack["reveals"] = Json::array();
        std::cout << "reveals\n";
        for (const auto& r : reveals()) {
            Canvas c(WIDTH, HEIGHT, BACKDROP);
            r.draw(c);
            Json item;
            item["id"] = std::string("ploverly-bonus-picture-reveal:") + r.id;
            item["text"] = r.text;
            item["image"] = png_data_uri(c.finish(), copy_name(r.id));
            item["options"] = r.options;
            item["answer"] = r.answer;
            pack["reveals"].push_back(item);
        }
        std::ofstream out(out_path, std::ios::binary);
        out << pack.dump(2) << "\n";
        if (!out) throw std::runtime_error("could not write " + out_path);
        std::cout << pack["reveals"].size() << " reveal pictures written to " << out_path << "\n";
    } catch (const std::exception& e) {
        std::cerr << "make-pictures: " << e.what() << "\n";
        return 1;
    }
    vips_shutdown();
    return 0;
}
