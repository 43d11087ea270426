// Picture previews and encoders against real pictures made by libvips.
#include "designer/imgpreview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vips/vips8>

#include "tests/designer/designer_env.h"

namespace ploverly::designer::imgpreview {
namespace {

using vips::VImage;
namespace tk = testkit;

// The suffix picks the saver, such as ".png". libvips allocates the buffer, so the bytes are
// copied into the string first and the buffer is then handed back with g_free.
std::string encoded(VImage img, const char* suffix) {
  void* buf = nullptr;
  size_t len = 0;
  img.write_to_buffer(suffix, &buf, &len);
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  return out;
}

// A picture of one colour (bands: 3 = RGB, 4 = RGBA).
VImage solid(int w, int h, std::vector<double> colour) {
  // Adding the colour turns the image into floats, hence the cast back to 8 bits. The final copy
  // only changes the colour space tag, not the pixels.
  return (VImage::black(w, h, VImage::option()->set("bands", static_cast<int>(colour.size()))) + colour)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

Json uri(const std::string& type, const std::string& bytes) {
  return "data:image/" + type + ";base64," + base64_encode(bytes);
}

// libvips reads from the caller's bytes without copying them, and decodes lazily. copy_memory
// renders the pixels at once, so the image stays valid after png is gone.
VImage decoded(const std::string& png) {
  return VImage::new_from_buffer(png.data(), png.size(), "").copy_memory();
}

class Previews : public ::testing::Test {
 protected:
  // Runs before each test of the fixture; calling VIPS_INIT again is harmless. A failed assertion
  // here keeps the test body from running.
  void SetUp() override { ASSERT_EQ(VIPS_INIT("designer-test"), 0); }
};

TEST_F(Previews, DescribesWhatIsThere) {
  // A JPEG of 97,000 bytes, 800 × 600 (bytes after its end are ignored by readers).
  std::string jpeg = encoded(solid(800, 600, {200, 30, 30}), ".jpg");
  // Makes sure the resize below can only pad the JPEG, never cut it short.
  ASSERT_LT(jpeg.size(), 97000u);
  // 97,000 / 1024 is 94.7 and the row below expects 94 KB, so kilobytes are cut, not rounded. The
  // tiny pictures expect 1 KB, so the size never drops to 0.
  jpeg.resize(97000, '\0');
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><text>PICTURE NEEDED</text></svg>";
  const std::string plain_svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect/></svg>";
  struct {
    const char* what;
    Json value;
    std::string description;
    // Both the SVG type and the words are needed: the plain SVG lacks the words, and the last row
    // has them under a PNG type.
    bool placeholder;
  } cases[] = {
      {"no text", Json(42), "no picture", false},
      {"not a data uri", Json("http://example.com/a.png"), "no picture", false},
      {"bad base64", Json("data:image/png;base64,@@@"), "no picture", false},
      {"no comma", Json("data:image/png;base64"), "no picture", false},
      {"jpeg", uri("jpeg", jpeg), "JPEG, 800×600, 94 KB", false},
      {"png", uri("png", encoded(solid(30, 20, {1, 2, 3}), ".png")), "PNG, 30×20, 1 KB", false},
      {"unreadable png", uri("png", "not a picture"), "PNG, 1 KB", false},
      {"placeholder", uri("svg+xml", svg), "PLACEHOLDER — still needs a real picture", true},
      {"plain svg", uri("svg+xml", plain_svg), "SVG, 1 KB", false},
      {"the words in a png are no placeholder", uri("png", "PICTURE NEEDED"), "PNG, 1 KB", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.value), c.description) << c.what;
    EXPECT_EQ(is_placeholder(c.value), c.placeholder) << c.what;
  }
  // No SVG gets a thumbnail, not even a well-formed one; unreadable bytes and a null value also
  // give an empty result instead of throwing.
  EXPECT_FALSE(thumbnail_png(uri("svg+xml", svg)));
  EXPECT_FALSE(thumbnail_png(uri("svg+xml", plain_svg)));
  EXPECT_FALSE(thumbnail_png(uri("png", "not a picture")));
  EXPECT_FALSE(thumbnail_png(Json(nullptr)));
}

TEST_F(Previews, ThumbnailsFitTheBoxOverTheDarkBackground) {
  // Fully transparent white: what shows is the background, not white.
  auto clear = thumbnail_png(uri("png", encoded(solid(640, 100, {255, 255, 255, 0}), ".png")));
  ASSERT_TRUE(clear);
  VImage t = decoded(*clear);
  // The default box is 320 wide, so 640×100 is halved to 320×50 and keeps its shape.
  EXPECT_EQ(t.width(), 320);
  EXPECT_EQ(t.height(), 50);
  // The alpha band is gone because the picture was flattened onto the background.
  EXPECT_EQ(t.bands(), 3);
  auto px = t.getpoint(10, 10);
  EXPECT_EQ(px, (std::vector<double>{18, 10, 38}));

  // Never enlarged; a 16-bit picture is drawn too.
  auto small = thumbnail_png(uri("png", encoded(solid(10, 8, {0, 255, 0}), ".png")), 132, 88);
  ASSERT_TRUE(small);
  EXPECT_EQ(decoded(*small).width(), 10);
  // 100 * 256 = 25,600 fits in 16 bits, but the multiplication changes the number format, so a
  // second cast is needed. The RGB16 tag marks the samples as 16-bit colour for the PNG saver.
  VImage deep = (solid(50, 50, {100, 100, 100}).cast(VIPS_FORMAT_USHORT) * 256)
                    .cast(VIPS_FORMAT_USHORT)
                    .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  auto deep_thumb = thumbnail_png(uri("png", encoded(deep, ".png")), 20, 20);
  ASSERT_TRUE(deep_thumb);
  EXPECT_EQ(decoded(*deep_thumb).width(), 20);
}

TEST_F(Previews, EncodersShrinkAndChooseTheFormat) {
  const auto dir = tk::scratch("encode");
  tk::write_file(dir / "wide.jpg", encoded(solid(2400, 1200, {10, 200, 10}), ".jpg"));
  tk::write_file(dir / "clear.png", encoded(solid(300, 300, {10, 20, 30, 128}), ".png"));
  tk::write_file(dir / "notes.txt", "this is not a picture");

  std::string reveal = encode_reveal(dir / "wide.jpg");
  ASSERT_EQ(reveal.rfind("data:image/jpeg;base64,", 0), 0u);
  // 2400×1200 is halved to 1200×600. An opaque picture becomes a JPEG, while the one with alpha
  // below must stay a PNG to keep its fourth band.
  EXPECT_THAT(describe(Json(reveal)), ::testing::StartsWith("JPEG, 1200×600, "));
  std::string transparent = encode_reveal(dir / "clear.png");
  ASSERT_EQ(transparent.rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(decoded(_split(Json(transparent))->bytes).bands(), 4);

  // A logo is a PNG even when its source is a JPEG. 2400 / 160 = 15, and 1200 / 15 = 80.
  std::string logo = encode_logo(dir / "wide.jpg", 160);
  ASSERT_EQ(logo.rfind("data:image/png;base64,", 0), 0u);
  EXPECT_THAT(describe(Json(logo)), ::testing::StartsWith("PNG, 160×80, "));

  try {
    encode_logo(dir / "notes.txt");
    ADD_FAILURE() << "a text file was taken as a picture";
  } catch (const ImageError& e) {
    // The message carries the bare file name, not the path of the scratch folder.
    EXPECT_STREQ(e.what(), "notes.txt isn't a picture that can be used (PNG, JPEG, GIF or WebP).");
  }
  // Too big is refused before a byte is read (a sparse file costs no disk).
  {
    // The inner block closes the stream, so the file has its full size before encode_reveal looks
    // at it.
    std::ofstream big(dir / "huge.png", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(MAX_PICTURE_FILE) + 1);
    big.put('x');
  }
  try {
    encode_reveal(dir / "huge.png");
    ADD_FAILURE() << "a 40 MB file was read";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "huge.png is too big: a picture file may be at most 40 MB.");
  }
  EXPECT_THROW(encode_reveal(dir / "missing.png"), ImageError);
}

TEST(Base64, RoundTripsAndRefusesBadText) {
  // Lengths 0 to 4 cover each padding case. The last string needs its explicit length, since it
  // begins with a zero byte.
  for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
    auto back = base64_decode(base64_encode(s));
    ASSERT_TRUE(back) << s;
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(base64_encode("hello"), "aGVsbG8=");
  // In turn: missing padding, padding in the middle, a character outside the alphabet, and padding
  // alone. A line break, as below, is skipped.
  for (const char* bad : {"aGVsbG8", "aGV=sbG8", "a$==", "====="}) EXPECT_FALSE(base64_decode(bad)) << bad;
  EXPECT_EQ(*base64_decode("aGVs\nbG8="), "hello");
}

}  // namespace
}  // namespace ploverly::designer::imgpreview
