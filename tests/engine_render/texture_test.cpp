// Textures from PNG bytes and from pixels; damaged and oversized files are refused, never fatal.
#include <gtest/gtest.h>

#include <vector>

#include "render_fixture.h"
#include "tests/support/succeeded.h"

using namespace eng;

namespace {

// 2 x 2 RGBA, top row red, green; bottom row blue, white at half alpha.
const std::vector<std::uint8_t> kTiny = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x0c, 0x81, 0x34, 0x08, 0x34, 0x00, 0x00, 0x49, 0x49, 0x09, 0x78, 0x28, 0xa0, 0xdb, 0x77,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A valid header that claims 9000 x 16 pixels (wider than any texture the game takes).
const std::vector<std::uint8_t> kTooWide = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x23, 0x28, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00, 0x00, 0x7b,
    0xa9, 0xd4, 0x7b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The four texels all differ, so a flipped row order, a mirrored row or swapped colour channels
// each fail at least one check. Row y = 0 is the bottom of the picture, although PNG stores the
// top row first.
TEST(RenderPng, DecodesWithTheBottomRowFirst) {
    auto decoded = Texture2D::FromPNG(kTiny);
    ASSERT_TRUE(trolleysim_test::Succeeded(decoded));
    const std::shared_ptr<Texture2D>& t = decoded.value();
    EXPECT_EQ(t->width(), 2);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->GetPixel32(0, 1), (Color32{255, 0, 0, 255}));      // top left
    EXPECT_EQ(t->GetPixel32(1, 1), (Color32{0, 255, 0, 255}));      // top right
    EXPECT_EQ(t->GetPixel32(0, 0), (Color32{0, 0, 255, 255}));      // bottom left
    EXPECT_EQ(t->GetPixel32(1, 0), (Color32{255, 255, 255, 128}));  // bottom right
    std::vector<Color> px = t->GetPixels();
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0], (Color{0, 0, 1, 1}));  // row by row from the bottom
    // Alpha is the one channel here that is neither 0 nor 1: byte 128 reads back as 128/255, about
    // 0.502, hence a tolerance instead of equality.
    EXPECT_NEAR(px[1].a, 128 / 255.0f, 1e-6);
}

TEST(RenderPng, EncodeAndDecodeGiveTheSamePixels) {
    // Width and height differ and the colour varies along both axes, so swapped sizes or a row
    // flip done on only one side of the round trip would show. The largest x + y is 4 + 2 = 6,
    // which keeps alpha within 0 to 1. Texel (0, 0) has alpha 0 but blue 0.25, so colour under
    // full transparency must survive too.
    Texture2D t(5, 3, TextureFormat::RGBA32, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            t.SetPixel(x, y,
                       {static_cast<float>(x) / 4.0f, static_cast<float>(y) / 2.0f, 0.25f,
                        static_cast<float>(x + y) / 6.0f});
    std::vector<std::uint8_t> png = t.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    auto back = Texture2D::FromPNG(png);
    ASSERT_TRUE(trolleysim_test::Succeeded(back));
    // Compared as bytes, because eight bits per channel is all the file keeps of the floats set
    // above.
    EXPECT_EQ(back.value()->GetPixels32(), t.GetPixels32());
}

TEST(RenderPng, AFileAsSmallAsDeflateAllowsForItsSizeStillLoads) {
    // One colour everywhere is what compresses best: the size check must not refuse it.
    Texture2D big(2048, 2048, TextureFormat::RGBA32, false);
    // 2048 x 2048 x 4 is 16 MiB of raw pixels. Deflate shrinks at best about 1032 to 1, so a file
    // of some 16 KB is legitimate.
    std::vector<Color32> px(2048u * 2048u, Color32{10, 20, 30, 255});
    big.SetPixels32(px);
    std::vector<std::uint8_t> png = big.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    auto back = Texture2D::FromPNG(png);
    ASSERT_TRUE(trolleysim_test::Succeeded(back)) << " (" << png.size() << " bytes)";
    EXPECT_EQ(back.value()->GetPixel32(2047, 2047), (Color32{10, 20, 30, 255}));
}

// One damaged input: what names the case in failure output, and messagePart is text the returned
// error must contain, which ties each refusal to its expected reason.
struct BadPng {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* messagePart;
};

std::vector<BadPng> BadFiles() {
    // 45 bytes end shortly after the image data begins, so the header is whole but the pixels are
    // not.
    std::vector<std::uint8_t> truncated(kTiny.begin(), kTiny.begin() + 45);
    std::vector<std::uint8_t> badCrc = kTiny;
    // The stored checksum is left as it was, so it no longer matches the changed byte.
    badCrc[45] ^= 0x5a;  // inside the image data
    std::vector<std::uint8_t> notPng{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    // 45 bytes that claim 8192 x 8192 pixels: no deflate stream that short holds 256 MB.
    std::vector<std::uint8_t> tooSmallForItsSize = kTooWide;
    // PNG keeps width at byte 16 and height at byte 20, four bytes each with the highest first.
    // The upper two are already zero, so 0x20 0x00 in the lower two gives 0x2000 = 8192. The
    // header checksum is not recomputed, yet the error expected below is about size, so that must
    // be what gets reported first.
    for (int at : {16, 20}) {
        tooSmallForItsSize[at + 2] = 0x20;
        tooSmallForItsSize[at + 3] = 0x00;
    }
    return {{"too wide", kTooWide, "8192"},
            {"too small for the size it declares", tooSmallForItsSize, "cannot hold"},
            {"truncated", truncated, "PNG"},
            {"damaged data", badCrc, "PNG"},
            {"another format", notPng, "not a PNG"},
            {"empty", {}, "not a PNG"}};
}

TEST(RenderPng, BrokenOrOversizedFilesAreRefusedAndLogged) {
    for (const BadPng& b : BadFiles()) {
        // A fresh capture per case makes the count below cover this file alone.
        rt::LogCapture log;
        auto refused = Texture2D::FromPNG(b.bytes);
        EXPECT_FALSE(refused) << b.what;
        const std::string& error = refused.error();
        EXPECT_NE(error.find(b.messagePart), std::string::npos) << b.what << ": " << error;
        // Must be an ASSERT: the next line indexes the first entry. The log line may add text
        // around the error but has to contain it whole.
        ASSERT_EQ(log.Errors().size(), 1u) << b.what;
        EXPECT_NE(log.Errors()[0].find(error), std::string::npos) << b.what;
    }
}

// LoadImage works in place on an existing texture, so a refusal must leave size, pixels and
// version untouched. All the bad files run against the same texture, so a change made by one would
// also show in the later cases.
TEST(RenderPng, FailedLoadKeepsTheOldPicture) {
    auto decoded = Texture2D::FromPNG(kTiny);
    ASSERT_TRUE(trolleysim_test::Succeeded(decoded));
    const std::shared_ptr<Texture2D>& t = decoded.value();
    auto before = t->GetPixels32();
    auto version = t->pixelVersion();
    for (const BadPng& b : BadFiles()) {
        rt::LogCapture log;
        EXPECT_FALSE(t->LoadImage(b.bytes).ok()) << b.what;
        EXPECT_EQ(t->width(), 2) << b.what;
        EXPECT_EQ(t->GetPixels32(), before) << b.what;
        EXPECT_EQ(log.Errors().size(), 1u) << b.what;
    }
    EXPECT_EQ(t->pixelVersion(), version) << "nothing to upload again";
    // A good file replaces size and pixels.
    Texture2D other(7, 7);
    // Going from 7 x 7 to 2 x 2 shows that the size comes from the file, not from the texture it
    // is loaded into.
    EXPECT_TRUE(trolleysim_test::Succeeded(other.LoadImage(kTiny)));
    EXPECT_EQ(other.width(), 2);
    EXPECT_EQ(other.GetPixel32(1, 1), (Color32{0, 255, 0, 255}));
}

TEST(RenderPng, MissingFileIsAnErrorNotACrash) {
    rt::LogCapture log;
    auto missing = Texture2D::FromPNGFile("/nonexistent/livery.png");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST(RenderTexturePixels, SettersCheckSizesAndBilinearSamplesBetweenTexels) {
    Texture2D t(2, 1, TextureFormat::RGBA32, false);
    EXPECT_EQ(t.GetPixel32(0, 0), (Color32{255, 255, 255, 255})) << "new textures are white";
    t.SetPixel(0, 0, Color::black());
    t.SetPixel(1, 0, Color::white());
    t.SetPixel(5, 5, Color::red());  // outside: ignored
    EXPECT_EQ(t.GetPixel(0, 0), Color::black());
    // With a 2 x 1 texture, x = -3 clamps to 0 and y = 9 clamps to 0, which is the black texel.
    EXPECT_EQ(t.GetPixel(-3, 9), Color::black()) << "reads clamp to the edge";
    // Texel centres at u = 0.25 and 0.75.
    EXPECT_NEAR(t.GetPixelBilinear(0.5f, 0.5f).r, 0.5f, 1e-3);
    EXPECT_NEAR(t.GetPixelBilinear(0.25f, 0.5f).r, 0.0f, 1e-3);
    // 0.625 x 2 - 0.5 = 0.75, so the sample is a quarter black and three quarters white.
    EXPECT_NEAR(t.GetPixelBilinear(0.625f, 0.5f).r, 0.75f, 1e-2);
    // Here the position is 1.5, past the last centre. Clamping gives pure white, while wrapping
    // round would mix in half of the black texel.
    EXPECT_NEAR(t.GetPixelBilinear(1.0f, 0.5f).r, 1.0f, 1e-3);

    // Starts after the out-of-range SetPixel above, so only the two refused lists are counted.
    rt::LogCapture log;
    // The list must match the texel count of 2: three colours are too many, and the single one on
    // the next line too few.
    EXPECT_FALSE(t.SetPixels(std::vector<Color>(3)));
    EXPECT_FALSE(t.SetPixels32(std::vector<Color32>(1)));
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(t.GetPixel(1, 0), Color::white()) << "refused lists change nothing";
    Color32 block[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_TRUE(t.SetPixels32(0, 0, 2, 1, block));
    // Starting at x = 1, a block two wide would reach column 2, outside the texture. It is refused
    // whole, not clipped: clipping would have put {1, 2, 3, 4} into texel (1, 0).
    EXPECT_FALSE(t.SetPixels32(1, 0, 2, 1, block));
    EXPECT_EQ(t.GetPixel32(1, 0), (Color32{5, 6, 7, 8}));

    // Sizes are clamped at both ends: 100000 comes down to kMaxSize and 0 goes up to 1.
    t.Reinitialize(100000, 0);
    EXPECT_EQ(t.width(), Texture2D::kMaxSize);
    EXPECT_EQ(t.height(), 1);
    // The longer side decides: halving 1024 down to 1 takes ten steps, which makes 11 levels with
    // the full size.
    EXPECT_EQ(Texture2D(1024, 512).mipmapCount(), 11);
    EXPECT_EQ(Texture2D(1024, 512, TextureFormat::RGBA32, false).mipmapCount(), 1);
}

}  // namespace
