// Writes the seasonal pictures of the tree crowns: autumn leaves, snow, and snow with the festive
// lights of the year-end holidays. A map's TreeManager puts them on its trees for its season.
//
//   treetextures [--check] <folder>     (content/textures/trees)
//
// The pictures are made from a fixed hash, so the same tool always writes the same bytes; --check
// reports pictures in the folder that differ from what the tool makes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 256;

// A repeatable value in 0..1 for a cell.
double Hash(int x, int y, int salt) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(salt) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth noise over cells of `cell` pixels that tiles across the picture's edges.
double Noise(int x, int y, int cell, int salt) {
    const int n = kSize / cell;
    const double fx = double(x) / cell, fy = double(y) / cell;
    const int x0 = int(fx), y0 = int(fy);
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](int cx, int cy) { return Hash(((cx % n) + n) % n, ((cy % n) + n) % n, salt); };
    auto s = [](double t) { return t * t * (3 - 2 * t); };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * s(tx);
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * s(tx);
    return a + (b - a) * s(ty);
}

double Leafy(int x, int y, int salt) {
    return 0.55 * Noise(x, y, 32, salt) + 0.3 * Noise(x, y, 16, salt + 1) + 0.15 * Noise(x, y, 4, salt + 2);
}

eng::Color Mix(eng::Color a, eng::Color b, double t) {
    const float k = static_cast<float>(std::fmin(1.0, std::fmax(0.0, t)));
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, 1};
}

std::shared_ptr<eng::Texture2D> Autumn() {
    auto t = std::make_shared<eng::Texture2D>(kSize, kSize, eng::TextureFormat::RGBA32, false);
    const eng::Color red{0.62f, 0.16f, 0.06f, 1}, orange{0.86f, 0.45f, 0.08f, 1},
        yellow{0.93f, 0.76f, 0.2f, 1};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double v = Leafy(x, y, 11);
            eng::Color c = v < 0.5 ? Mix(red, orange, v * 2) : Mix(orange, yellow, (v - 0.5) * 2);
            // A few leaves still green, and shade between the leaves.
            if (Noise(x, y, 16, 40) > 0.8) c = Mix(c, eng::Color{0.35f, 0.42f, 0.12f, 1}, 0.6);
            t->SetPixel(x, y, Mix(c, eng::Color{0.2f, 0.08f, 0.03f, 1}, (1 - Noise(x, y, 4, 7)) * 0.35));
        }
    return t;
}

std::shared_ptr<eng::Texture2D> Winter(bool festive) {
    auto t = std::make_shared<eng::Texture2D>(kSize, kSize, eng::TextureFormat::RGBA32, false);
    const eng::Color snow{0.93f, 0.95f, 0.98f, 1}, shade{0.7f, 0.76f, 0.86f, 1},
        needles{0.1f, 0.25f, 0.16f, 1};
    const eng::Color lights[] = {
        {1, 0.2f, 0.15f, 1}, {1, 0.85f, 0.2f, 1}, {0.2f, 0.6f, 1, 1}, {0.3f, 1, 0.4f, 1}};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double v = Leafy(x, y, 23);
            eng::Color c = v > 0.42 ? Mix(shade, snow, (v - 0.42) * 2.5) : Mix(needles, shade, v * 1.6);
            t->SetPixel(x, y, c);
        }
    if (festive) {
        // Small round lamps in four colours, one in about every 20 x 20 pixels.
        for (int cy = 0; cy < kSize / 20; ++cy)
            for (int cx = 0; cx < kSize / 20; ++cx) {
                const int px = cx * 20 + int(Hash(cx, cy, 5) * 14) + 3,
                          py = cy * 20 + int(Hash(cx, cy, 6) * 14) + 3;
                const eng::Color lamp = lights[int(Hash(cx, cy, 7) * 4) % 4];
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const double d = std::sqrt(double(dx * dx + dy * dy));
                        if (d <= 3.2)
                            t->SetPixel(px + dx, py + dy,
                                        Mix(lamp, eng::Color{1, 1, 1, 1}, d < 1.2 ? 0.5 : 0));
                    }
            }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool check = false;
    if (!args.empty() && args[0] == "--check") {
        check = true;
        args.erase(args.begin());
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: treetextures [--check] <folder>\n");
        return 2;
    }
    eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    const fs::path folder = args[0];
    const std::pair<const char*, std::shared_ptr<eng::Texture2D>> pictures[] = {
        {"autumn.png", Autumn()}, {"winter.png", Winter(false)}, {"winter_ng.png", Winter(true)}};
    int stale = 0;
    for (const auto& [name, picture] : pictures) {
        const fs::path path = folder / name;
        std::error_code exists;
        auto old = fs::exists(path, exists) ? eng::Texture2D::FromPNGFile(path).value_or(nullptr) : nullptr;
        if (old && old->width() == picture->width() && old->height() == picture->height() &&
            old->pixels32() == picture->pixels32())
            continue;
        if (check) {
            std::fprintf(stderr, "treetextures: %s is not what the tool makes\n", path.c_str());
            ++stale;
            continue;
        }
        const std::vector<std::uint8_t> png = picture->EncodeToPNG();
        std::error_code ec;
        fs::create_directories(folder, ec);
        auto written = eng::io::WriteFileAtomically(path, std::string(png.begin(), png.end()));
        if (!written) {
            std::fprintf(stderr, "treetextures: %s\n", written.error().c_str());
            return 3;
        }
        std::printf("treetextures: wrote %s\n", path.c_str());
    }
    return stale ? 1 : 0;
}
