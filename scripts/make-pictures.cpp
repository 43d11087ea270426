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

#include <algorithm>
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

// Each final pixel is the average of 4 x 4 = 16 samples. Cost grows with the square of this
// number: a 320 x 200 picture is worked on at 1280 x 800.
constexpr int SUPER = 4;          // supersampling factor for anti-aliased edges
constexpr int WIDTH = 320;        // every reveal picture is WIDTH x HEIGHT
constexpr int HEIGHT = 200;
// The badge emblems and the label use fixed distances from the middle of this square, so changing
// the size moves the rim but does not scale what is drawn inside it.
constexpr int LOGO_SIZE = 160;

using Rgb = std::vector<double>;
// A position in final-size units, with y growing downwards as in the image.
struct Pt { double x, y; };

/// A picture being drawn, addressed in final-size units (0..w, 0..h).
class Canvas {
public:
    Canvas(int w, int h, const Rgb& background) : w_(w), h_(h) {
        // A two-band image holding each sample's own column in band 0 and row in band 1; all masks
        // are arithmetic on these two.
        auto xy = VImage::xyz(w * SUPER, h * SUPER);
        // Pixel centres, in final-size units.
        x_ = (xy[0] + 0.5) / SUPER;
        // Adding a half moves each coordinate to the middle of its sample. The four samples across
        // the first pixel lie at 0.125, 0.375, 0.625 and 0.875, evenly placed inside it.
        y_ = (xy[1] + 0.5) / SUPER;
        // vips evaluates lazily, so without this copy each mask would work the coordinates out
        // again.
        x_ = x_.copy_memory();
        y_ = y_.copy_memory();
        // The black image only lends its size and 8-bit format; new_from_image then makes a
        // constant image of the background colour in that shape.
        img_ = VImage::black(w * SUPER, h * SUPER, VImage::option()->set("bands", 3))
                   .new_from_image(background)
                   .copy_memory();
    }

    // Both sizes are the final ones, not the supersampled ones, so a rectangle from 0, 0 to w(),
    // h() covers the whole picture.
    int w() const { return w_; }
    int h() const { return h_; }

    // The lower bounds are included and the upper ones are not, so two rectangles that share an
    // edge neither overlap nor leave a gap. vips comparisons give 0 or 255 per sample, which is
    // why masks can be combined with the bitwise & and |.
    VImage rect_mask(double x0, double y0, double x1, double y1) const {
        return (x_ >= x0) & (x_ < x1) & (y_ >= y0) & (y_ < y1);
    }
    // Distances are divided by the radii first, which turns the ellipse into a circle of radius 1.
    // Both radii must be non-zero.
    VImage ellipse_mask(double cx, double cy, double rx, double ry) const {
        auto dx = (x_ - cx) / rx;
        auto dy = (y_ - cy) / ry;
        return (dx * dx + dy * dy) <= 1.0;
    }
    VImage disc_mask(double cx, double cy, double r) const { return ellipse_mask(cx, cy, r, r); }

    /// Inside of a convex polygon; the points may go either way round.
    VImage polygon_mask(const std::vector<Pt>& pts) const {
        // Adds up twice the signed area, whose sign tells which way round the points go. For
        // (0,0), (10,0), (0,10) the terms are 0, 100 and 0, so the sum is 100; in the reverse
        // order it is -100.
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Pt& a = pts[i];
            const Pt& b = pts[(i + 1) % pts.size()];
            area += a.x * b.y - b.x * a.y;
        }
        // Multiplying by this makes both directions behave alike. In the triangle above, the first
        // edge gives 10 * y for a sample, which is 20 at (2,2) and so inside.
        const double sign = area >= 0 ? 1.0 : -1.0;
        VImage inside;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Pt& a = pts[i];
            const Pt& b = pts[(i + 1) % pts.size()];
            // Cross product of the edge with the point: same sign as the
            // polygon's winding means the point is on the inner side.
            auto side = ((x_ - a.x) * (b.y - a.y) - (y_ - a.y) * (b.x - a.x)) * -sign;
            // Samples exactly on an edge count as inside, so polygons that share an edge both
            // claim it and no seam opens between them.
            auto half = side >= 0.0;
            // The first edge starts the mask because a default VImage holds no image to combine
            // with, so the list must not be empty. Each further edge cuts away everything beyond
            // its line, which is why the outline has to be convex.
            inside = i == 0 ? half : (inside & half);
        }
        return inside;
    }

    /// A straight band of the given thickness from a to b (a thick line).
    VImage band_mask(Pt a, Pt b, double thickness) const {
        // The points must differ, since the length is divided by below.
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // The unit normal scaled to half the thickness. From (160,96) to (160,82) at thickness 3,
        // dx is 0, dy is -14 and the length 14, so nx is 1.5 and ny is 0: the band runs from x =
        // 158.5 to 161.5. Its ends are cut square at a and b.
        const double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
        return polygon_mask({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny},
                             {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }

    void fill(const VImage& mask, const Rgb& colour) {
        // Colour where the mask is set, the old picture elsewhere, so shapes stack in the order of
        // the calls. The copy renders at once; otherwise each shape would lengthen the chain of
        // pending operations, and reading the picture would run them all.
        img_ = mask.ifthenelse(colour, img_).copy_memory();
    }
    void rect(double x0, double y0, double x1, double y1, const Rgb& c) { fill(rect_mask(x0, y0, x1, y1), c); }
    void disc(double cx, double cy, double r, const Rgb& c) { fill(disc_mask(cx, cy, r), c); }
    void ellipse(double cx, double cy, double rx, double ry, const Rgb& c) { fill(ellipse_mask(cx, cy, rx, ry), c); }
    void polygon(const std::vector<Pt>& pts, const Rgb& c) { fill(polygon_mask(pts), c); }
    void band(Pt a, Pt b, double t, const Rgb& c) { fill(band_mask(a, b, t), c); }

    /// Text centred on (cx, cy), height about `size` final units.
    void text(const std::string& words, double cx, double cy, double size, const Rgb& colour) {
        // At the default 72 dpi of vips a point is one pixel, so the size only has to be scaled up
        // to the supersampled canvas: 17 becomes 68. Fractions of a point are dropped.
        auto font = "DejaVu Sans Bold " + std::to_string(int(size * SUPER));
        auto mask = VImage::text(words.c_str(), VImage::option()->set("font", font.c_str()));
        // How wide the words come out is known only after rendering, so the centring uses the
        // mask's own size. At cx = 80 a mask 200 samples wide starts at 320 - 100 = 220.
        const int left = int(cx * SUPER) - mask.width() / 2;
        const int top = int(cy * SUPER) - mask.height() / 2;
        auto ink = img_.new_from_image(colour);
        // Pads the small text mask with zeros to the size of the canvas, so the blend below leaves
        // everything around the words as it was.
        auto placed = mask.embed(left, top, img_.width(), img_.height());
        // The text mask is 0..255 coverage: blend the ink in by it.
        auto alpha = placed.cast(VIPS_FORMAT_FLOAT) / 255.0;
        // The single alpha band applies to all three colour bands. A coverage of 51 is 0.2, so ink
        // 255 over 100 gives 51 + 80 = 131. The cast back to 8 bits keeps the picture in the
        // format the other drawing calls work on.
        img_ = (ink * alpha + img_ * (1.0 - alpha)).cast(VIPS_FORMAT_UCHAR).copy_memory();
    }

    /// The finished picture at its final size.
    VImage finish() const { return img_.shrink(SUPER, SUPER).cast(VIPS_FORMAT_UCHAR); }

    /// The finished picture with everything outside `shape` transparent.
    VImage finish(const VImage& shape) const {
        // Turns the mask into one band of full or no opacity, to stand as the fourth band.
        auto alpha = shape.ifthenelse(255.0, 0.0).cast(VIPS_FORMAT_UCHAR);
        // Alpha is joined on before the shrink so that it is averaged over the same 4 x 4 blocks
        // as the colours: a pixel with 8 of its 16 samples inside the shape comes out about half
        // opaque.
        return img_.bandjoin(alpha).shrink(SUPER, SUPER).cast(VIPS_FORMAT_UCHAR);
    }

private:
    int w_, h_;
    // All three are supersampled, w_ * SUPER by h_ * SUPER. The coordinate images stay as the
    // constructor made them, while each drawing call replaces img_.
    VImage x_, y_, img_;
};

// ---- colours ---------------------------------------------------------------

Rgb hex(unsigned v) { return {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)}; }

// The canvas of every reveal starts in this colour, and draw_jamaica paints with it to trim its
// cross, so the two must stay the same.
const Rgb BACKDROP = hex(0xE6EBF2);   // around flags that are not 16:10
const Rgb WHITE = hex(0xFFFFFF);
const Rgb BLACK = hex(0x000000);

// ---- flags -----------------------------------------------------------------

/// The flag's own rectangle inside the canvas, fitted and centred at its
/// true proportions (width : height).
struct Frame {
    double x, y, w, h;
    // Turns a fraction of the flag into canvas units: with x = 10 and w = 300, px(0.5) is 160.
    // Flags can thus be written in their own proportions, whatever size they were fitted to.
    double px(double fx) const { return x + fx * w; }
    double py(double fy) const { return y + fy * h; }
};

// Leaves at least 10 units free on each side. It also paints the shadow, so it has to be called
// before anything is drawn on the cloth.
Frame fit_flag(Canvas& c, double ratio) {
    double fw = c.w() - 20, fh = fw / ratio;
    // The full width is tried first and given up if the flag gets too tall. At 1.5 a width of 300
    // would need a height of 200, so it becomes 270 x 180; at 2.0 it stays 300 x 150.
    if (fh > c.h() - 20) { fh = c.h() - 20; fw = fh * ratio; }
    Frame f{(c.w() - fw) / 2, (c.h() - fh) / 2, fw, fh};
    // A soft shadow under the cloth so light flags stand out from the backdrop.
    c.rect(f.x + 3, f.y + 4, f.x + f.w + 3, f.y + f.h + 4, hex(0xC5CCD6));
    return f;
}

void frect(Canvas& c, const Frame& f, double x0, double y0, double x1, double y1, const Rgb& col) {
    c.rect(f.px(x0), f.py(y0), f.px(x1), f.py(y1), col);
}

// Neighbouring stripes are given the same fraction as their common edge, so the half-open
// rectangles meet exactly.
void vertical_tricolour(Canvas& c, double ratio, const Rgb& a, const Rgb& b, const Rgb& d) {
    Frame f = fit_flag(c, ratio);
    frect(c, f, 0, 0, 1.0 / 3, 1, a);
    frect(c, f, 1.0 / 3, 0, 2.0 / 3, 1, b);
    frect(c, f, 2.0 / 3, 0, 1, 1, d);
}

void horizontal_stripes(Canvas& c, double ratio, const std::vector<Rgb>& stripes) {
    Frame f = fit_flag(c, ratio);
    // Held as a double so that i / n is a fraction and not an integer division: three stripes get
    // the edges 0, 1/3, 2/3 and 1.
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
    // Centred on half the height. Sweden's 2/10 gives 0.4 to 0.6, which is 36 units of a cloth 180
    // high; its upright bar of 2/16 on a width of 288 is 36 units too, so both arms look equally
    // thick.
    frect(c, f, 0, 0.5 - bar_h / 2, 1, 0.5 + bar_h / 2, cross);
}

void draw_italy(Canvas& c) { vertical_tricolour(c, 1.5, hex(0x009246), WHITE, hex(0xCE2B37)); }
// The ratio is written 5.0 / 3 because 5 / 3 would be an integer division and give 1, a square
// flag.
void draw_germany(Canvas& c) { horizontal_stripes(c, 5.0 / 3, {BLACK, hex(0xDD0000), hex(0xFFCE00)}); }
void draw_ukraine(Canvas& c) { horizontal_stripes(c, 1.5, {hex(0x0057B7), hex(0xFFD700)}); }

void draw_sweden(Canvas& c) {
    // 5 + 2 + 9 across, 4 + 2 + 4 down.
    nordic_cross(c, 1.6, hex(0x006AA7), hex(0xFECC00), 5.0 / 16, 2.0 / 16, 2.0 / 10);
}

void draw_japan(Canvas& c) {
    Frame f = fit_flag(c, 1.5);
    frect(c, f, 0, 0, 1, 1, WHITE);
    // The radius is taken from the height: 0.3 * 180 = 54 units, so the disc spans three fifths of
    // the cloth.
    c.disc(f.px(0.5), f.py(0.5), f.h * 0.3, hex(0xBC002D));
}

void draw_bangladesh(Canvas& c) {
    // The disc sits a little towards the hoist: centre at 9/20 of the length.
    Frame f = fit_flag(c, 10.0 / 6);
    frect(c, f, 0, 0, 1, 1, hex(0x006A4E));
    // Here the radius is a fifth of the length, about 60 units on a width of 300, unlike the
    // Japanese disc, which is measured by the height.
    c.disc(f.px(0.45), f.py(0.5), f.w * 0.2, hex(0xF42A41));
}

void draw_switzerland(Canvas& c) {
    // A ratio of 1 gives a square of 180 units, centred with 70 units of backdrop to its left and
    // right.
    Frame f = fit_flag(c, 1.0);
    frect(c, f, 0, 0, 1, 1, hex(0xDA291C));
    // Arms 6/32 wide, the whole cross 20/32 across.
    frect(c, f, 13.0 / 32, 6.0 / 32, 19.0 / 32, 26.0 / 32, WHITE);
    // The two bars are the same shape turned by 90 degrees and overlap in the middle square, 13/32
    // to 19/32 each way.
    frect(c, f, 6.0 / 32, 13.0 / 32, 26.0 / 32, 19.0 / 32, WHITE);
}

void draw_greece(Canvas& c) {
    // Nine stripes, blue first; a blue canton five stripes tall with a white cross.
    const Rgb blue = hex(0x0D5EAF);
    Frame f = fit_flag(c, 1.5);
    // Even stripes are blue, so the first and the ninth both are.
    for (int i = 0; i < 9; ++i) frect(c, f, 0, i / 9.0, 1, (i + 1) / 9.0, i % 2 ? WHITE : blue);
    // Five stripes of 20 units make the canton 100 units tall. Dividing by the width of 270 gives
    // a fraction of about 0.37, again 100 units, so the canton is square.
    const double cw = (5.0 / 9) * f.h / f.w;  // canton width as a fraction of the length
    frect(c, f, 0, 0, cw, 5.0 / 9, blue);
    frect(c, f, 0, 2.0 / 9, cw, 3.0 / 9, WHITE);
    // A fifth of the canton's width is 20 units, the same as one stripe, so the upright arm
    // matches the level one.
    frect(c, f, cw * 2 / 5, 0, cw * 3 / 5, 5.0 / 9, WHITE);
}

void draw_czechia(Canvas& c) {
    Frame f = fit_flag(c, 1.5);
    frect(c, f, 0, 0, 1, 0.5, WHITE);
    frect(c, f, 0, 0.5, 1, 1, hex(0xD7141A));
    // The tip lies at the middle of the cloth and the triangle covers parts of both halves, so it
    // has to come after them.
    c.polygon({{f.px(0), f.py(0)}, {f.px(0.5), f.py(0.5)}, {f.px(0), f.py(1)}}, hex(0x11457E));
}

void draw_jamaica(Canvas& c) {
    Frame f = fit_flag(c, 2.0);
    const Rgb green = hex(0x009B3A), gold = hex(0xFED100);
    frect(c, f, 0, 0, 1, 1, green);
    // Black triangles at the hoist and the fly, then the gold saltire on top.
    c.polygon({{f.px(0), f.py(0)}, {f.px(0.5), f.py(0.5)}, {f.px(0), f.py(1)}}, BLACK);
    c.polygon({{f.px(1), f.py(0)}, {f.px(0.5), f.py(0.5)}, {f.px(1), f.py(1)}}, BLACK);
    // On the fitted height of 150 this is 25 units.
    const double t = f.h / 6;
    // The bands end square, centred on the corners of the cloth, so half their thickness sticks
    // out beyond them; the trimming below removes that.
    c.band({f.px(0), f.py(0)}, {f.px(1), f.py(1)}, t, gold);
    c.band({f.px(0), f.py(1)}, {f.px(1), f.py(0)}, t, gold);
    // Trim the saltire's ends to the cloth.
    c.fill(c.rect_mask(0, 0, c.w(), f.y) | c.rect_mask(0, f.y + f.h, c.w(), c.h()) |
               c.rect_mask(0, 0, f.x, c.h()) | c.rect_mask(f.x + f.w, 0, c.w(), c.h()),
           BACKDROP);
    // The trimming also painted over the shadow. These two strips, 4 units below and 3 units to
    // the right, put its visible part back with the offsets of fit_flag, so a change there has to
    // be repeated here.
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
        // Twelve rays, 30 degrees apart. They start at radius 50 while the disc has radius 45,
        // which leaves a gap of 5 units. The first runs from (210,100) to (248,100).
        const double a = i * M_PI / 6;
        c.band({cx + 50 * std::cos(a), cy + 50 * std::sin(a)}, {cx + 88 * std::cos(a), cy + 88 * std::sin(a)}, 10,
               ray);
    }
    c.disc(cx, cy, 45, hex(0xFFD60A));
    // A friendly face.
    c.disc(cx - 15, cy - 10, 5, hex(0x6B4226));
    c.disc(cx + 15, cy - 10, 5, hex(0x6B4226));
    // The smile is the bottom of an ellipse: it spans y = 94 to 126, and the rectangle keeps only
    // what lies below 112.
    c.fill(c.ellipse_mask(cx, cy + 10, 22, 16) & c.rect_mask(cx - 30, cy + 12, cx + 30, cy + 40), hex(0x6B4226));
}

void draw_house(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    ground(c, 165);
    c.rect(95, 95, 225, 170, hex(0xF4D6A0));                             // walls
    // Comes before the roof, which then hides the chimney's foot, so the foot needs no slanted
    // cut.
    c.rect(190, 45, 206, 80, hex(0x7F4F24));                             // chimney
    c.polygon({{80, 98}, {160, 35}, {240, 98}}, hex(0xC0392B));         // roof
    c.rect(145, 125, 175, 170, hex(0x7F4F24));                           // door
    c.disc(169, 148, 2.5, hex(0xFFD60A));
    for (double x : {107.0, 188.0}) {                                    // windows
        // White frame, glass inset by 3 units, then two bars of 2 units through the middle. The
        // bars have to follow the glass, or it would cover them.
        c.rect(x, 110, x + 26, 136, WHITE);
        c.rect(x + 3, 113, x + 23, 133, hex(0x6EC6FF));
        c.rect(x + 12, 110, x + 14, 136, WHITE);
        c.rect(x, 122, x + 26, 124, WHITE);
    }
}

void draw_tree(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    ground(c, 170);
    // The trunk is drawn first and reaches up to 105, inside the crown, so the leaf discs cover
    // its upper end.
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
    // The three balls overlap: the lowest begins at y = 98 while the middle one ends at 112, and
    // the head ends at 60 while the middle one begins at 52.
    c.disc(160, 140, 42, WHITE);
    c.disc(160, 82, 30, WHITE);
    c.disc(160, 38, 22, WHITE);
    // The head begins at y = 16, so the crown of the hat hides its top, and the brim overlaps the
    // crown by 2 units to leave no gap.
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
    // Ends 2 units below the top edge of the hull, so mast and hull join. The sails keep 2 and 3
    // units away from it.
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
    // Each line moves 120 units across while going 120 down, so it lies at 45 degrees. Neighbours
    // start 14 units apart, and the range from -6 to 6 is wide enough to cross the cone from side
    // to side. Without the mask the lines would run over the background.
    for (int i = -6; i <= 6; ++i) {
        const double x = 160 + i * 14;
        c.fill(inside & c.band_mask({x - 60, 80}, {x + 60, 200}, 2.5), hex(0xB07A3C));
        c.fill(inside & c.band_mask({x + 60, 80}, {x - 60, 200}, 2.5), hex(0xB07A3C));
    }
    // Drawn after the cone, so it hides the straight upper edge and the pattern beneath it.
    c.disc(160, 78, 38, hex(0xFFC0CB));                                  // strawberry scoop
    c.disc(160, 42, 28, hex(0x7B4B2A));                                  // chocolate scoop
    c.disc(160, 14, 9, hex(0xD62828));                                   // cherry
}

void draw_lighthouse(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x14213D));
    c.rect(0, 165, c.w(), c.h(), hex(0x1D3557));
    // The beam starts at (160,48), where the lamp room painted later covers its point.
    c.polygon({{160, 48}, {300, 20}, {300, 80}}, hex(0xFFF3B0));         // beam
    c.polygon({{135, 170}, {185, 170}, {175, 60}, {145, 60}}, WHITE);    // tower
    // The same four corners as the tower above; they must change together, or the red bands will
    // no longer fit its sides.
    const auto tower = c.polygon_mask({{135, 170}, {185, 170}, {175, 60}, {145, 60}});
    // The bands are cut from rectangles as wide as the picture, so the mask gives each the tower's
    // taper at its height.
    for (double y : {75.0, 112.0, 148.0}) c.fill(tower & c.rect_mask(0, y, c.w(), y + 16), hex(0xD62828));
    c.rect(142, 35, 178, 60, hex(0xFFD60A));                             // lamp room
    c.polygon({{138, 36}, {182, 36}, {160, 18}}, hex(0xD62828));
    c.rect(120, 168, 200, 180, hex(0x6C757D));                           // rock
}

/// Everything in `outer` that is not in `hole`.
VImage minus(const VImage& outer, const VImage& hole) { return outer & (hole == 0.0); }

// The thickness is taken inwards: r = 48 and t = 7 cover the radii from 41 to 48. What was drawn
// inside the hole stays visible, which is how spokes and frames show through.
void ring(Canvas& c, double cx, double cy, double r, double t, const Rgb& col) {
    c.fill(minus(c.disc_mask(cx, cy, r), c.disc_mask(cx, cy, r - t)), col);
}

// ---- animals ---------------------------------------------------------------

void draw_ladybird(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x9BD770));
    c.disc(160, 52, 26, BLACK);                                            // head
    c.disc(150, 44, 5, WHITE);
    c.disc(170, 44, 5, WHITE);
    c.band({150, 32}, {135, 10}, 3, BLACK);                                // antennae
    c.band({170, 32}, {185, 10}, 3, BLACK);
    // Starts at y = 52 and so covers the lower half of the head, which has to be painted first.
    c.ellipse(160, 118, 62, 66, hex(0xD62828));                            // wing cases
    c.band({160, 55}, {160, 184}, 4, BLACK);
    for (Pt p : {Pt{128, 95}, Pt{192, 95}, Pt{122, 140}, Pt{198, 140}, Pt{145, 165}, Pt{175, 165}})
        c.disc(p.x, p.y, 11, BLACK);
}

void draw_penguin(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xCFE8FF));
    c.rect(0, 178, c.w(), c.h(), WHITE);
    c.ellipse(160, 112, 52, 70, hex(0x1B1B2F));                            // body
    c.ellipse(160, 125, 36, 55, WHITE);                                    // belly
    c.disc(160, 52, 34, hex(0x1B1B2F));                                    // head
    c.ellipse(147, 55, 11, 13, WHITE);
    c.ellipse(173, 55, 11, 13, WHITE);
    // The pupils sit 2 units further in than the whites, at 149 and 171 against 147 and 173, so
    // both eyes look towards the beak.
    c.disc(149, 56, 4, BLACK);
    c.disc(171, 56, 4, BLACK);
    c.polygon({{150, 68}, {170, 68}, {160, 82}}, hex(0xFF9F1C));          // beak
    c.ellipse(140, 182, 16, 6, hex(0xFF9F1C));                             // feet
    c.ellipse(180, 182, 16, 6, hex(0xFF9F1C));
    // The two flippers mirror each other about x = 160: 110 pairs with 210, 98 with 222 and 112
    // with 208.
    c.polygon({{110, 85}, {98, 150}, {112, 140}}, hex(0x1B1B2F));         // flippers
    c.polygon({{210, 85}, {222, 150}, {208, 140}}, hex(0x1B1B2F));
}

void draw_owl(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x1D2D50));
    c.disc(260, 40, 22, hex(0xF1FAEE));                                    // moon
    c.rect(60, 170, 260, 180, hex(0x6B4226));                              // branch
    const Rgb brown = hex(0x9C6644);
    c.ellipse(160, 112, 55, 65, brown);
    c.polygon({{110, 70}, {122, 28}, {140, 58}}, brown);                   // ear tufts
    c.polygon({{210, 70}, {198, 28}, {180, 58}}, brown);
    c.ellipse(160, 135, 36, 38, hex(0xDDB892));
    // From the largest disc to the smallest, since each covers the middle of the one before. The
    // eyes come after the pale belly, which reaches up to y = 97 and would cut into them.
    for (double x : {138.0, 182.0}) {
        c.disc(x, 82, 21, WHITE);
        c.disc(x, 82, 11, hex(0xF4A300));
        c.disc(x, 82, 6, BLACK);
    }
    c.polygon({{152, 96}, {168, 96}, {160, 112}}, hex(0xF4A300));         // beak
    // The claws span y = 167 to 181, just beyond the branch at 170 to 180, so they appear to grip
    // it.
    for (double x : {145.0, 160.0, 175.0}) c.ellipse(x, 174, 5, 7, hex(0xF4A300));
}

void draw_pig(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xB8E0D2));
    const Rgb pink = hex(0xF7A8B8), dark = hex(0xE07A93);
    // The ears go first, so the head covers their lower ends and only the tips stand out.
    c.polygon({{100, 70}, {110, 15}, {145, 45}}, dark);                    // ears
    c.polygon({{220, 70}, {210, 15}, {175, 45}}, dark);
    c.ellipse(160, 105, 80, 72, pink);                                     // head
    c.disc(130, 85, 8, BLACK);
    c.disc(190, 85, 8, BLACK);
    c.ellipse(160, 128, 36, 25, dark);                                     // snout
    c.ellipse(148, 128, 7, 10, hex(0x8C2F49));
    c.ellipse(172, 128, 7, 10, hex(0x8C2F49));
}

void draw_butterfly(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xE9F5DB));
    const Rgb upper = hex(0x3A86FF), lower = hex(0x8338EC);
    c.ellipse(118, 72, 50, 42, upper);
    c.ellipse(202, 72, 50, 42, upper);
    c.ellipse(125, 138, 36, 32, lower);
    c.ellipse(195, 138, 36, 32, lower);
    for (Pt p : {Pt{105, 68}, Pt{215, 68}, Pt{125, 140}, Pt{195, 140}}) c.disc(p.x, p.y, 12, hex(0xFFBE0B));
    // The upper wings overlap between x = 152 and 168; the body, 151 to 169 at its widest, lies
    // over that join.
    c.ellipse(160, 105, 9, 62, hex(0x3D2B1F));                             // body
    c.band({156, 48}, {138, 12}, 3, hex(0x3D2B1F));                        // antennae
    c.band({164, 48}, {182, 12}, 3, hex(0x3D2B1F));
    c.disc(138, 12, 5, hex(0x3D2B1F));
    c.disc(182, 12, 5, hex(0x3D2B1F));
}

void draw_snail(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xCDEAC0));
    c.rect(0, 168, c.w(), c.h(), hex(0x7CB518));
    c.polygon({{60, 168}, {260, 168}, {250, 150}, {70, 150}}, hex(0xC9A27E));  // foot
    c.polygon({{215, 160}, {250, 160}, {248, 95}, {228, 95}}, hex(0xC9A27E));  // neck
    c.disc(238, 95, 14, hex(0xC9A27E));
    c.band({232, 88}, {222, 52}, 4, hex(0xC9A27E));                        // eye stalks
    c.band({244, 88}, {254, 52}, 4, hex(0xC9A27E));
    c.disc(222, 52, 6, hex(0x3D2B1F));
    c.disc(254, 52, 6, hex(0x3D2B1F));
    // The shell: a spiral made of rings that shrink towards its centre.
    const Rgb shell = hex(0xBC6C25), line = hex(0x7F4F24);
    // This disc and the first ring share centre and radius, so the ring is the outline of the
    // shell.
    c.disc(140, 108, 58, shell);
    ring(c, 140, 108, 58, 5, line);
    // The inner rings are moved off centre by a few units to suggest a spiral. This one reaches
    // about 47 units from the shell's centre, short of the outline, which begins at 53.
    ring(c, 146, 104, 40, 5, line);
    ring(c, 141, 108, 24, 5, line);
    c.disc(145, 105, 7, line);
}

// ---- landmarks -------------------------------------------------------------

const Rgb SAND = hex(0xE9C46A);

void draw_pyramids(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x9ED8F2));
    c.disc(265, 38, 20, hex(0xFFD60A));
    c.rect(0, 160, c.w(), c.h(), SAND);
    // The pyramid behind comes first, so the large one in front overlaps it.
    c.polygon({{180, 160}, {300, 160}, {240, 95}}, hex(0xD4A373));
    c.polygon({{30, 162}, {230, 162}, {130, 48}}, hex(0xE0B77A));
    // Shares the edge from the peak (130,48) to (230,162) with the pyramid painted just before,
    // and has to follow it.
    c.polygon({{130, 48}, {230, 162}, {150, 162}}, hex(0xC08A4E));        // shaded face
    c.polygon({{235, 165}, {305, 165}, {270, 130}}, hex(0xC08A4E));
}

void draw_eiffel_tower(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xA9D6F5));
    c.rect(0, 182, c.w(), c.h(), GRASS);
    const Rgb iron = hex(0x6D4C3D);
    // Four tapering sections, the lowest with an arch cut out between its legs.
    c.fill(minus(c.polygon_mask({{105, 184}, {215, 184}, {185, 120}, {135, 120}}),
                 c.ellipse_mask(160, 184, 34, 40)),
           iron);
    // Wider than the sections above and below, so it covers the joint between them at y = 120.
    c.rect(128, 116, 192, 124, iron);                                       // first platform
    c.polygon({{137, 120}, {183, 120}, {172, 72}, {148, 72}}, iron);
    c.rect(143, 68, 177, 75, iron);                                         // second platform
    c.polygon({{150, 72}, {170, 72}, {163, 18}, {157, 18}}, iron);
    c.rect(155, 4, 165, 20, iron);
    // The openings are painted in the sky colour rather than cut out, so this colour must match
    // the background at the top. The rectangle limits them to y = 88 to 112, between the two
    // platforms.
    c.fill(c.polygon_mask({{142, 120}, {178, 120}, {170, 80}, {150, 80}}) & c.rect_mask(150, 88, 170, 112),
           hex(0xA9D6F5));                                                  // the open lattice
}

void draw_big_ben(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xBFD7EA));
    const Rgb stone = hex(0xC9A66B), dark = hex(0x8A6A3B);
    c.rect(130, 70, 190, 200, stone);                                       // tower
    for (double x : {140.0, 160.0, 180.0}) c.rect(x - 2, 122, x + 2, 200, dark);
    c.rect(124, 62, 196, 72, dark);
    // The dark disc is 4 units larger than the light one on top of it, which leaves a rim round
    // the clock.
    c.disc(160, 96, 24, dark);                                              // clock face
    c.disc(160, 96, 20, hex(0xFFF8E7));
    c.band({160, 96}, {160, 82}, 3, BLACK);
    c.band({160, 96}, {171, 100}, 3, BLACK);
    c.rect(136, 40, 184, 62, stone);                                        // belfry
    c.rect(146, 44, 154, 60, dark);
    c.rect(166, 44, 174, 60, dark);
    c.polygon({{132, 40}, {188, 40}, {160, 2}}, hex(0x4F6D7A));            // spire
    c.rect(0, 170, 320, 200, hex(0x5B8DB8));                                // the river in front
    // The river has just covered the foot of the tower, so the foot is painted again to stand in
    // front of the water. This also ends the dark grooves at y = 170.
    c.rect(130, 170, 190, 200, stone);
}

void draw_stonehenge(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xB7C9D9));
    c.rect(0, 150, c.w(), c.h(), hex(0x7FA650));
    const Rgb stone = hex(0x8D8D8D), top = hex(0x6F6F6F);
    // Rough, tapering uprights with slabs laid across them, a few left
    // standing alone and one fallen: a ruin, not a row of columns.
    const auto upright = [&](double x, double w, double h, double lean) {
        // Stands on y = 165 and narrows by 3 units on each side towards the top, which lean shifts
        // sideways. For x = 45, w = 26, h = 88 and lean = -2 the top lies at y = 77 and runs from
        // x = 46 to 66.
        c.polygon({{x, 165}, {x + w, 165}, {x + w - 3 + lean, 165 - h}, {x + 3 + lean, 165 - h}}, stone);
    };
    upright(45, 26, 88, -2);
    upright(92, 24, 92, 2);
    // The slab is thick enough to cover the tops of both uprights, at y = 77 and 73, although they
    // differ in height. It has to follow them.
    c.band({40, 80}, {122, 74}, 15, top);
    upright(150, 28, 104, 1);
    upright(198, 26, 100, -1);
    c.band({145, 62}, {230, 60}, 16, top);
    upright(255, 24, 70, 3);
    upright(10, 18, 40, 0);
    c.polygon({{235, 178}, {300, 170}, {304, 184}, {238, 190}}, stone);   // fallen stone
}

// ---- food ------------------------------------------------------------------

void draw_pizza_slice(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xF6E7CB));
    c.polygon({{80, 28}, {240, 28}, {160, 190}}, hex(0xFFC857));           // cheese
    // Laid over the top of the cheese, which starts at y = 28, so the straight upper edge is
    // hidden by the crust.
    c.rect(72, 14, 248, 34, hex(0xC97C3A));                                 // crust
    for (Pt p : {Pt{130, 60}, Pt{190, 60}, Pt{160, 100}, Pt{145, 140}, Pt{178, 132}})
        c.disc(p.x, p.y, 13, hex(0xC1121F));                                // pepperoni
    for (Pt p : {Pt{110, 45}, Pt{160, 70}, Pt{205, 85}}) c.ellipse(p.x, p.y, 6, 3, hex(0x2D6A4F));
}

void draw_watermelon(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xFFF1E6));
    // Begins at the height of the discs' centres and so turns each full disc into a lower half.
    // Its bottom edge at 170 cuts nothing, as the largest disc ends at 165.
    const auto half = c.rect_mask(0, 40, c.w(), 170);
    c.fill(c.disc_mask(160, 40, 125) & half, hex(0x2D6A4F));                // rind
    c.fill(c.disc_mask(160, 40, 115) & half, hex(0xB7E4C7));
    // Painted last of the three: each smaller disc leaves a band of the one before, 10 units of
    // dark rind and 9 of pale rind.
    c.fill(c.disc_mask(160, 40, 106) & half, hex(0xEF476F));                // flesh
    for (Pt p : {Pt{110, 70}, Pt{150, 95}, Pt{195, 78}, Pt{130, 115}, Pt{180, 120}, Pt{225, 60}, Pt{90, 50}})
        c.ellipse(p.x, p.y, 4, 7, BLACK);
}

void draw_doughnut(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xBDE0FE));
    // The hole is left out of the mask and not painted over, so the background shows through it.
    c.fill(minus(c.disc_mask(160, 100, 80), c.disc_mask(160, 100, 26)), hex(0xD4A373));
    c.fill(minus(c.disc_mask(160, 97, 70), c.disc_mask(160, 97, 32)), hex(0xFF7EB6));  // icing
    const std::vector<Rgb> colours{hex(0xFFFFFF), hex(0xFFD60A), hex(0x3A86FF), hex(0x06D6A0)};
    for (int i = 0; i < 14; ++i) {
        // Odd sprinkles sit at radius 45 and even ones at 60, both within the icing, which runs
        // from 32 to 70. The first is centred at (220,97).
        const double a = i * 2 * M_PI / 14, r = i % 2 ? 45 : 60;
        const Pt p{160 + r * std::cos(a), 97 + r * std::sin(a)};
        // The index wraps round, so the four colours repeat along the ring.
        c.band({p.x - 4, p.y - 2}, {p.x + 4, p.y + 2}, 3, colours[i % colours.size()]);
    }
}

void draw_burger(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xFFE5B4));
    const Rgb bun = hex(0xE09F3E);
    // The upper half of an ellipse centred on y = 95, which gives a domed top and a flat
    // underside; the bottom bun uses the lower half of another in the same way.
    c.fill(c.ellipse_mask(160, 95, 95, 70) & c.rect_mask(0, 0, c.w(), 95), bun);  // top bun
    for (Pt p : {Pt{120, 55}, Pt{160, 45}, Pt{200, 58}, Pt{140, 75}, Pt{185, 78}})
        c.ellipse(p.x, p.y, 5, 3, hex(0xFFF3D6));                           // sesame seeds
    c.polygon({{62, 95}, {258, 95}, {250, 108}, {70, 108}}, hex(0x70A83B)); // lettuce
    // The layers overlap by a few units, with lettuce to 108, cheese from 104 and patty from 112,
    // so no background shows between them. Their order decides which edge is seen.
    c.polygon({{70, 104}, {250, 104}, {225, 122}, {95, 122}}, hex(0xFFC300));  // cheese
    c.rect(68, 112, 252, 138, hex(0x6F3B1E));                               // patty
    c.fill(c.ellipse_mask(160, 138, 92, 28) & c.rect_mask(0, 138, c.w(), c.h()), bun);  // bottom bun
}

void draw_fried_egg(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x3A3A3A));
    c.disc(160, 100, 92, hex(0x222222));                                    // the pan
    // Starts about 89 units from the pan's centre, within its radius of 92, so the handle joins on
    // without a gap.
    c.band({240, 140}, {315, 190}, 18, hex(0x222222));
    // Five overlapping discs of one colour merge into an uneven blob. The furthest reaches about
    // 83 units from the centre, so the white stays inside the pan.
    for (Pt p : {Pt{160, 100}, Pt{125, 85}, Pt{195, 110}, Pt{150, 130}, Pt{180, 75}})
        c.disc(p.x, p.y, 45, WHITE);
    c.disc(162, 98, 24, hex(0xFFB703));
    c.disc(155, 91, 6, hex(0xFFD96A));
}

// ---- vehicles --------------------------------------------------------------

void wheel(Canvas& c, double cx, double cy, double r) {
    c.disc(cx, cy, r, hex(0x222222));
    // The hub is a fraction of the wheel and keeps its look at any size: r = 18 gives about 8.
    c.disc(cx, cy, r * 0.45, hex(0xBBBBBB));
}

void draw_bus(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    c.rect(0, 165, c.w(), c.h(), hex(0x6C757D));
    c.rect(0, 178, c.w(), 182, hex(0xFFFFFF));
    c.rect(30, 55, 290, 160, hex(0xC1121F));                                // double-decker body
    c.rect(30, 104, 290, 110, hex(0xF1FAEE));
    // One loop places the windows of both decks, so they line up. The last place in the row is
    // drawn apart below, because the lower deck has the door there.
    for (double x : {45.0, 95.0, 145.0, 195.0}) {
        c.rect(x, 65, x + 40, 95, hex(0xCDE7F0));
        c.rect(x, 118, x + 40, 145, hex(0xCDE7F0));
    }
    c.rect(245, 65, 280, 95, hex(0xCDE7F0));
    c.rect(248, 115, 278, 160, hex(0x3D3D3D));                              // door
    wheel(c, 80, 162, 18);
    wheel(c, 230, 162, 18);
}

void draw_hot_air_balloon(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    c.ellipse(60, 150, 40, 14, WHITE);                                      // clouds
    c.ellipse(265, 60, 36, 12, WHITE);
    // The balloon is a disc joined to a tapering skirt. The mask is kept so that the stripes can
    // be cut by the same outline.
    const auto envelope = c.disc_mask(160, 72, 62) | c.polygon_mask({{104, 98}, {216, 98}, {175, 150}, {145, 150}});
    c.fill(envelope, hex(0xE63946));
    c.fill(envelope & (c.rect_mask(120, 0, 142, 200) | c.rect_mask(178, 0, 200, 200)), hex(0xFFD60A));
    c.band({147, 150}, {148, 170}, 2, hex(0x5A3A1A));                       // ropes
    // The ropes end at y = 170, 2 units below the upper edge of the basket, which is painted after
    // them and hides their ends.
    c.band({173, 150}, {172, 170}, 2, hex(0x5A3A1A));
    c.rect(144, 168, 176, 192, hex(0x9C6644));                              // basket
}

void draw_rocket(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x0B132B));
    for (Pt p : {Pt{40, 30}, Pt{80, 140}, Pt{260, 40}, Pt{285, 150}, Pt{220, 110}, Pt{60, 80}}) c.disc(p.x, p.y, 2.5, WHITE);
    c.polygon({{140, 150}, {180, 150}, {172, 196}, {160, 186}, {148, 196}}, hex(0xFF9F1C));  // flame
    c.polygon({{142, 50}, {178, 50}, {182, 150}, {138, 150}}, hex(0xE8E8E8));  // body
    c.polygon({{142, 52}, {178, 52}, {160, 8}}, hex(0xD62828));            // nose cone
    c.polygon({{140, 110}, {140, 155}, {112, 165}}, hex(0xD62828));        // fins
    c.polygon({{180, 110}, {180, 155}, {208, 165}}, hex(0xD62828));
    c.disc(160, 85, 13, hex(0x3A86FF));                                     // porthole
    // Covers radii 11 to 14 and so lies over the edge of the blue disc, which ends at 13.
    ring(c, 160, 85, 14, 3, hex(0x8D99AE));
}

void draw_bicycle(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xF1FAEE));
    const Rgb frame = hex(0x1D7874), tyre = hex(0x222222);
    ring(c, 85, 135, 48, 7, tyre);
    ring(c, 235, 135, 48, 7, tyre);
    // The joints are named once and shared by the tubes, so moving one keeps the frame connected.
    // The rear and front points also have to stay on the wheel centres given above.
    const Pt rear{85, 135}, front{235, 135}, crank{150, 135}, seat{130, 75}, head{215, 72};
    c.band(rear, crank, 6, frame);
    c.band(rear, seat, 6, frame);
    c.band(seat, crank, 6, frame);
    c.band(seat, head, 6, frame);
    c.band(crank, head, 6, frame);
    c.band(head, front, 6, frame);
    c.band({118, 68}, {145, 68}, 8, BLACK);                                 // saddle
    c.band(head, {222, 50}, 5, frame);
    c.band({210, 48}, {240, 48}, 6, BLACK);                                 // handlebars
    // Comes last to cover the spot where three tubes meet.
    c.disc(crank.x, crank.y, 9, hex(0x555555));
}

void draw_steam_train(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), SKY);
    ground(c, 172);
    c.rect(0, 176, c.w(), 180, hex(0x6B4226));                              // the rails
    c.rect(40, 80, 110, 160, hex(0x264653));                                // cab
    c.rect(30, 72, 120, 82, hex(0x1B1B1B));
    c.rect(55, 92, 95, 120, hex(0xFFE8A3));
    c.rect(110, 100, 270, 160, hex(0x2A9D8F));                              // boiler
    // Reaches 2 units into the boiler, whose top is at y = 100, so the two join.
    c.rect(230, 55, 252, 102, hex(0x1B1B1B));                               // chimney
    c.disc(241, 40, 14, hex(0xDDDDDD));                                     // steam
    c.disc(222, 22, 12, hex(0xEEEEEE));
    c.disc(200, 12, 9, hex(0xF5F5F5));
    c.polygon({{270, 150}, {270, 170}, {295, 170}}, hex(0xD62828));        // cowcatcher
    // With the centre at 160 and a radius of 18 the wheels end at y = 178, on the rails drawn from
    // 176 to 180.
    for (double x : {75.0, 150.0, 215.0}) wheel(c, x, 160, 18);
}

// ---- objects ---------------------------------------------------------------

void draw_light_bulb(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x22223B));
    for (int i = 0; i < 10; ++i) {
        // Runs from -180 to 0 degrees in nine steps of 20, which gives ten rays. As y grows
        // downwards, negative angles point up, so the rays fan out over the upper half only.
        const double a = -M_PI + i * M_PI / 9;
        c.band({160 + 62 * std::cos(a), 80 + 62 * std::sin(a)}, {160 + 85 * std::cos(a), 80 + 85 * std::sin(a)}, 5,
               hex(0xFFE066));
    }
    c.disc(160, 80, 52, hex(0xFFF3B0));
    c.polygon({{130, 110}, {190, 110}, {180, 145}, {140, 145}}, hex(0xFFF3B0));
    c.band({150, 140}, {155, 95}, 3, hex(0xF4A300));                        // filament
    c.band({170, 140}, {165, 95}, 3, hex(0xF4A300));
    c.band({155, 95}, {165, 95}, 3, hex(0xF4A300));
    // Each strip is 10 units high and they start 12 apart, so 2 units of background show between
    // them as the thread.
    for (double y : {145.0, 157.0, 169.0}) c.rect(140, y, 180, y + 10, hex(0xADB5BD));  // screw base
    c.rect(150, 179, 170, 188, hex(0x495057));
}

void draw_umbrella(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0x8D99AE));
    for (Pt p : {Pt{30, 20}, Pt{70, 160}, Pt{280, 30}, Pt{260, 150}, Pt{40, 100}, Pt{295, 95}})
        c.band({p.x, p.y}, {p.x - 4, p.y + 12}, 2, hex(0xCAF0F8));          // rain
    // The disc is centred on the lower edge of the canopy, so cutting it at y = 95 leaves the
    // upper half. The stripes below use the same mask to stay inside it.
    c.fill(c.disc_mask(160, 95, 100) & c.rect_mask(0, 0, c.w(), 95), hex(0x7209B7));
    c.fill(c.disc_mask(160, 95, 100) & c.rect_mask(0, 0, c.w(), 95) &
               (c.rect_mask(127, 0, 137, 95) | c.rect_mask(183, 0, 193, 95)),
           hex(0x9D4EDD));
    ring(c, 175, 165, 18, 6, hex(0x3D2B1F));                               // hook handle: its lower half
    // Painted in the background colour to wipe out the upper half of the ring, so it must match
    // the background at the top. The shaft has to follow: this rectangle would cover its lower
    // part, which meets the left side of the hook between x = 157 and 163.
    c.rect(155, 140, 196, 165, hex(0x8D99AE));
    c.rect(157, 0, 163, 166, hex(0x3D2B1F));                               // shaft
}

void draw_guitar(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), hex(0xFFE8D6));
    const Rgb wood = hex(0xBC6C25);
    // The neck runs down to y = 100, well inside the body, and is drawn first so that the body
    // covers its end.
    c.band({160, 100}, {160, 10}, 16, hex(0x6B4226));                       // neck
    c.rect(148, 2, 172, 24, hex(0x3D2B1F));                                 // head
    c.disc(160, 125, 44, wood);                                             // lower bout
    c.disc(160, 78, 32, wood);                                              // upper bout
    c.disc(160, 98, 13, hex(0x3D2B1F));                                     // sound hole
    c.rect(140, 150, 180, 158, hex(0x3D2B1F));                              // bridge
    // The strings go on last, over neck, sound hole and bridge. At 1.2 units they are thinner than
    // two pixels and rely on the supersampling to show evenly.
    for (double x : {154.0, 158.0, 162.0, 166.0}) c.rect(x - 0.6, 10, x + 0.6, 154, hex(0xEEEEEE));
}

// ---- the logo --------------------------------------------------------------

/// A round badge: a ring, a face, an emblem drawn on it and a label below.
VImage draw_badge(const Rgb& ring, const Rgb& face, const std::string& label,
                  const std::function<void(Canvas&, double)>& emblem) {
    Canvas c(LOGO_SIZE, LOGO_SIZE, WHITE);
    const double m = LOGO_SIZE / 2.0;
    c.disc(m, m, m - 2, ring);
    // The face is 10 units smaller than the ring, which leaves the rim. The emblem and the label
    // are then drawn on top.
    c.disc(m, m, m - 12, face);
    emblem(c, m);
    c.text(label, m, m + 50, 17, WHITE);
    // Cuts with the radius of the outer disc, so the white corners of the square become
    // transparent.
    return c.finish(c.disc_mask(m, m, m - 2));
}

/// The party pack's logo: a gold star.
VImage draw_party_logo() {
    // polygon_mask handles convex outlines only and a star is not one, so the star is put together
    // from six convex pieces.
    return draw_badge(hex(0x5B2A86), hex(0x7B3FB0), "BONUS", [](Canvas& c, double m) {
        // A five-pointed star: a pentagon core plus five tip triangles.
        std::vector<Pt> outer, inner;
        for (int i = 0; i < 5; ++i) {
            // Starts at -90 degrees, which is straight up, and goes on in steps of 72. With m = 80
            // the first tip lies at (80, 14); the star's centre is 14 units above the badge's to
            // leave room for the label.
            const double a = -M_PI / 2 + i * 2 * M_PI / 5;
            // Half a step further on, so inner[i] lies between the tips i and i + 1.
            const double b = a + M_PI / 5;
            outer.push_back({m + 52 * std::cos(a), m - 14 + 52 * std::sin(a)});
            inner.push_back({m + 21 * std::cos(b), m - 14 + 21 * std::sin(b)});
        }
        const Rgb gold = hex(0xFFD60A);
        c.polygon(inner, gold);
        // Tip i rests on the inner corners i - 1 and i. Adding 4 before the remainder is the same
        // as subtracting 1 without going negative: for i = 0 it gives 4.
        for (int i = 0; i < 5; ++i) c.polygon({inner[(i + 4) % 5], outer[i], inner[i]}, gold);
    });
}

/// The picture pack's logo: a framed little landscape.
VImage draw_picture_logo() {
    return draw_badge(hex(0x0B6E4F), hex(0x17A673), "REVEAL", [](Canvas& c, double m) {
        // The picture is 88 x 76 units and lies above the middle, clear of the label at m + 50.
        const double x0 = m - 44, y0 = m - 50, x1 = m + 44, y1 = m + 26;
        c.rect(x0 - 5, y0 - 5, x1 + 5, y1 + 5, WHITE);
        c.rect(x0, y0, x1, y1, SKY);
        c.disc(x1 - 20, y0 + 18, 10, hex(0xFFD60A));
        c.fill(c.polygon_mask({{x0, y1}, {x0 + 32, y0 + 30}, {x0 + 64, y1}}) & c.rect_mask(x0, y0, x1, y1),
               hex(0x2E8B3E));
        // The hill's right foot is at x0 + 94 while the picture ends at x0 + 88, so without the
        // rectangle it would run over the white frame.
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
    // Has the indentation that the searches below look for, so a later run finds the line again.
    // It brings its own comma and therefore cannot be the last entry of the object.
    const std::string line = "  \"logo\": \"" + uri + "\",\n";
    // The newline and exactly two spaces tie the match to the start of a line at the outer level;
    // a "logo" indented more deeply is passed over.
    auto at = text.find("\n  \"logo\": ");
    if (at != std::string::npos) {
        auto end = text.find('\n', at + 1);
        // at is the newline before the line, which stays. The span of end - at characters starts
        // behind it and takes in the newline at end, which the new line replaces with its own.
        text.replace(at + 1, end - at, line);
    } else {
        auto name = text.find("\n  \"name\": ");
        // Thrown before anything has been written, so the file stays as it was.
        if (name == std::string::npos) throw std::runtime_error(path + " has no \"name\" line");
        auto end = text.find('\n', name + 1);
        text.insert(end + 1, line);
    }
    // Never leave a broken pack behind.
    auto check = Json::parse(text);
    // The parse throws if the new text is not valid JSON, and this comparison catches a logo that
    // reads back differently. The file is opened for writing only once both have passed.
    if (check.value("logo", "") != uri) throw std::runtime_error("logo did not land in " + path);
    std::ofstream(path, std::ios::binary) << text;
}

// ---- output ----------------------------------------------------------------

std::string base64(const void* data, size_t size) {
    static const char* ABC = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out;
    // Four characters for each group of three bytes, with a partial group counted as whole: 4
    // bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Packs up to three bytes into 24 bits and reads them back as four groups of 6. The two
        // bytes of "Ma" give 0x4D6100, whose groups 19, 22 and 4 are "TWE", with "=" for the
        // missing third byte.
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

// Encodes the image once and uses the same bytes for the data URI and, if save_copy is not empty,
// for a file at that path. The folder must already exist, since opening the file does not create
// it.
std::string png_data_uri(const VImage& img, const std::string& save_copy) {
    // A palette keeps flat-coloured pictures to a few KB. Pictures with an
    // alpha band are saved as plain RGBA: palette quantisation scrambles
    // them in the libvips of Debian 12.
    VipsBlob* blob = img.pngsave_buffer(
        VImage::option()->set("compression", 9)->set("palette", img.bands() == 3)->set("strip", true));
    size_t size = 0;
    // Points into the blob and is not a copy, so the encoding and the file write both have to
    // happen before the blob is released.
    const void* data = vips_blob_get(blob, &size);
    std::string uri = "data:image/png;base64," + base64(data, size);
    if (!save_copy.empty()) {
        std::ofstream(save_copy, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
    }
    std::cout << "  " << (save_copy.empty() ? "(picture)" : save_copy) << ": " << img.width() << "x"
              << img.height() << ", " << size << " bytes\n";
    // The caller owns the blob that pngsave_buffer returns and has to drop the reference itself.
    vips_area_unref(VIPS_AREA(blob));
    return uri;
}

/// One picture. `options` lists the right answer first; main() moves it to
/// the picture's place in a fixed rotation, so the right answers spread
/// evenly over the positions without the list having to be shuffled by hand.
struct Reveal {
    // Becomes the last part of the picture's id in the pack and the name of its preview file, so
    // it must be unique and usable as a file name.
    const char* id;
    std::function<void(Canvas&)> draw;
    const char* text;
    std::vector<std::string> options;
};

const char* FLAG_Q = "Which country's flag is this?";
const char* THING_Q = "What is this picture?";
const char* ANIMAL_Q = "Which animal is this?";
const char* PLACE_Q = "Which famous place is this?";
const char* FOOD_Q = "Which food is this?";
const char* VEHICLE_Q = "How is this getting around?";

// Flags are kept to a quarter of the pictures: the rest are animals,
// landmarks, food, vehicles and everyday things, mixed so that no run of
// rounds is all flags.
std::vector<Reveal> reveals() {
    // The order here is the order in the pack. An entry's position also decides where its right
    // answer lands, so inserting one moves the answers of all those after it.
    return {
        {"flag-japan", draw_japan, FLAG_Q, {"Japan", "Bangladesh", "South Korea", "Palau", "Tunisia", "Greenland"}},
        {"animal-ladybird", draw_ladybird, ANIMAL_Q, {"A ladybird", "A spider", "A tortoise", "A tick", "A firefly", "A cherry"}},
        {"place-pyramids", draw_pyramids, PLACE_Q, {"The pyramids of Giza", "Uluru", "Mount Fuji", "Chichén Itzá", "The Matterhorn", "The Louvre pyramid"}},
        {"food-pizza", draw_pizza_slice, FOOD_Q, {"A slice of pizza", "A nacho", "A slice of cheesecake", "A piece of toast", "A slice of quiche", "A samosa"}},
        {"vehicle-bus", draw_bus, VEHICLE_Q, {"By double-decker bus", "By tram", "By fire engine", "By train", "By post van", "By coach"}},
        {"thing-sun", draw_sun, THING_Q, {"The Sun", "An orange", "A sunflower", "A gold coin", "A lemon", "A clock"}},
        {"flag-switzerland", draw_switzerland, FLAG_Q, {"Switzerland", "Denmark", "Austria", "Georgia", "Tonga", "England"}},
        {"animal-penguin", draw_penguin, ANIMAL_Q, {"A penguin", "A puffin", "A magpie", "An orca", "A crow", "A toucan"}},
        {"place-eiffel-tower", draw_eiffel_tower, PLACE_Q, {"The Eiffel Tower", "Big Ben", "The Leaning Tower of Pisa", "The Space Needle", "The CN Tower", "The Statue of Liberty"}},
        {"food-watermelon", draw_watermelon, FOOD_Q, {"A slice of watermelon", "A slice of orange", "A slice of tomato", "A grapefruit", "A pomegranate", "A slice of kiwi"}},
        {"vehicle-balloon", draw_hot_air_balloon, VEHICLE_Q, {"By hot-air balloon", "By parachute", "By airship", "By kite", "By helicopter", "By hang-glider"}},
        {"thing-house", draw_house, THING_Q, {"A house", "A tent", "A barn", "A castle", "A church", "A shop"}},
        {"flag-greece", draw_greece, FLAG_Q, {"Greece", "Uruguay", "Israel", "Finland", "Cyprus", "Argentina"}},
        {"animal-owl", draw_owl, ANIMAL_Q, {"An owl", "A bat", "A cat", "A squirrel", "An eagle", "A hedgehog"}},
        {"place-big-ben", draw_big_ben, PLACE_Q, {"Big Ben", "The Eiffel Tower", "The Kremlin", "The Taj Mahal", "The Tower of Pisa", "Notre-Dame"}},
        {"food-doughnut", draw_doughnut, FOOD_Q, {"A doughnut", "A bagel", "A pretzel", "A cupcake", "A pancake", "A cookie"}},
        {"vehicle-rocket", draw_rocket, VEHICLE_Q, {"By rocket", "By aeroplane", "By submarine", "By hot-air balloon", "By helicopter", "By glider"}},
        {"thing-tree", draw_tree, THING_Q, {"An apple tree", "A head of broccoli", "A cloud", "A mushroom", "A cactus", "A lollipop"}},
        {"flag-sweden", draw_sweden, FLAG_Q, {"Sweden", "Norway", "Finland", "Denmark", "Iceland", "Ukraine"}},
        {"animal-pig", draw_pig, ANIMAL_Q, {"A pig", "A cow", "A bear", "A sheep", "A rabbit", "A fox"}},
        {"place-stonehenge", draw_stonehenge, PLACE_Q, {"Stonehenge", "The Colosseum", "Easter Island", "The Great Wall of China", "Machu Picchu", "Hadrian's Wall"}},
        {"food-burger", draw_burger, FOOD_Q, {"A burger", "A sandwich", "A hot dog", "A taco", "A pie", "A wrap"}},
        {"vehicle-bicycle", draw_bicycle, VEHICLE_Q, {"By bicycle", "By motorbike", "By scooter", "By skateboard", "By wheelchair", "By unicycle"}},
        {"thing-snowman", draw_snowman, THING_Q, {"A snowman", "A ghost", "A cloud", "A polar bear", "A penguin", "A marshmallow"}},
        {"flag-jamaica", draw_jamaica, FLAG_Q, {"Jamaica", "Scotland", "Brazil", "South Africa", "Ghana", "Guyana"}},
        {"animal-butterfly", draw_butterfly, ANIMAL_Q, {"A butterfly", "A dragonfly", "A bee", "A bat", "A hummingbird", "A ladybird"}},
        {"food-fried-egg", draw_fried_egg, FOOD_Q, {"A fried egg", "A pancake", "A poached pear", "A lemon tart", "A custard tart", "A slice of cheese"}},
        {"vehicle-train", draw_steam_train, VEHICLE_Q, {"By steam train", "By tram", "By tractor", "By lorry", "By bus", "By steamboat"}},
        {"thing-light-bulb", draw_light_bulb, THING_Q, {"A light bulb", "A microphone", "A balloon", "A lamp post", "A torch", "A jellyfish"}},
        {"flag-czechia", draw_czechia, FLAG_Q, {"Czech Republic", "Philippines", "Slovakia", "Poland", "Cuba", "Sudan"}},
        {"animal-snail", draw_snail, ANIMAL_Q, {"A snail", "A slug", "A caterpillar", "A tortoise", "A hermit crab", "A worm"}},
        {"thing-sailboat", draw_sailboat, VEHICLE_Q, {"By sailing boat", "By submarine", "By kite", "By canoe", "By ferry", "By windsurfer"}},
        {"thing-umbrella", draw_umbrella, THING_Q, {"An umbrella", "A mushroom", "A parachute", "A tent", "A jellyfish", "A lampshade"}},
        {"flag-germany", draw_germany, FLAG_Q, {"Germany", "Belgium", "Spain", "Uganda", "Austria", "Lithuania"}},
        {"thing-ice-cream", draw_ice_cream, FOOD_Q, {"An ice-cream cone", "A cupcake", "A traffic light", "A party hat", "A carrot", "A snowman"}},
        {"thing-guitar", draw_guitar, THING_Q, {"A guitar", "A violin", "A banjo", "A harp", "A drum", "A tennis racket"}},
        {"flag-italy", draw_italy, FLAG_Q, {"Italy", "Ireland", "Mexico", "Hungary", "Bulgaria", "Nigeria"}},
        {"thing-lighthouse", draw_lighthouse, THING_Q, {"A lighthouse", "A rocket", "A candle", "A windmill", "A chimney", "A castle tower"}},
        {"flag-ukraine", draw_ukraine, FLAG_Q, {"Ukraine", "Sweden", "Kazakhstan", "Poland", "Romania", "Colombia"}},
        {"flag-bangladesh", draw_bangladesh, FLAG_Q, {"Bangladesh", "Japan", "Pakistan", "Palau", "Brazil", "Laos"}},
    };
}

/// Where picture `n`'s right answer goes among `count` options: steps of 5
/// (coprime with 6) walk every position in turn, in an order that does not
/// just count up.
int answer_place(size_t n, size_t count) { return int((n * 5 + 2) % count); }

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any other vips call; a non-zero result means the library could not start.
    if (VIPS_INIT(argv[0])) vips_error_exit(nullptr);
    // make-pictures PACKS_DIR [PREVIEW_DIR]
    if (argc < 2) {
        std::cerr << "usage: make-pictures PACKS_DIR [PREVIEW_DIR]\n";
        return 2;
    }
    const std::string packs = argv[1];
    const std::string out_path = packs + "/bonus-picture-reveal.json";
    const std::string preview = argc > 2 ? argv[2] : "";
    // An empty name tells png_data_uri to write no copy, so leaving out the second argument turns
    // previews off.
    auto copy_name = [&](const std::string& id) { return preview.empty() ? "" : preview + "/" + id + ".png"; };

    try {
        std::cout << "logos\n";
        // The logo is drawn and encoded before set_logo_line touches the file. That pack must
        // already exist, as only its logo line is changed, while the reveal pack is written from
        // nothing.
        set_logo_line(packs + "/bonus-party-mix.json", png_data_uri(draw_party_logo(), copy_name("logo-party")));
        Json pack;
        // The ordered JSON type keeps the order of insertion, so the keys appear in the file as
        // they are assigned here.
        pack["id"] = "ploverly-bonus-picture-reveal";
        pack["name"] = "Picture Reveal";
        pack["version"] = "1.0.0";
        pack["logo"] = png_data_uri(draw_picture_logo(), copy_name("logo-picture"));
        pack["reveals"] = Json::array();
        std::cout << "reveals\n";
        const auto all = reveals();
        for (size_t n = 0; n < all.size(); ++n) {
            const auto& r = all[n];
            // Each picture gets a fresh canvas, so nothing carries over from the one before.
            Canvas c(WIDTH, HEIGHT, BACKDROP);
            r.draw(c);
            Json item;
            item["id"] = std::string("ploverly-bonus-picture-reveal:") + r.id;
            item["text"] = r.text;
            item["image"] = png_data_uri(c.finish(), copy_name(r.id));
            // A copy, because the list of reveals is const and the rotation reorders in place.
            auto options = r.options;
            // With six options the places run 2, 1, 0, 5, 4, 3 and then start again.
            const int place = answer_place(n, options.size());
            // Moves the right answer from the front to place and shifts those it passes one to the
            // left: for place 2, A B C D E F becomes B C A D E F. Place 0 rotates a single element
            // and changes nothing.
            std::rotate(options.begin(), options.begin() + 1, options.begin() + place + 1);
            item["options"] = options;
            // The zero-based index of the right answer in the rotated list, so it must come from
            // the same place value as the rotation.
            item["answer"] = place;
            pack["reveals"].push_back(item);
        }
        // Opened only after all pictures are done, so a failure while drawing leaves an earlier
        // pack file untouched. The logo of the other pack may have been changed by then.
        std::ofstream out(out_path, std::ios::binary);
        out << pack.dump(2) << "\n";
        if (!out) throw std::runtime_error("could not write " + out_path);
        std::cout << pack["reveals"].size() << " reveal pictures written to " << out_path << "\n";
    } catch (const std::exception& e) {
        // Errors from vips arrive here as well, since its C++ exception derives from
        // std::exception.
        std::cerr << "make-pictures: " << e.what() << "\n";
        return 1;
    }
    // Stands after the try block so that the images made in there have been released before the
    // library shuts down.
    vips_shutdown();
    return 0;
}
