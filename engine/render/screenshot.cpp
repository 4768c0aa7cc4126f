#include "engine/render/screenshot.h"

#include <fstream>

#include "engine/core/log.h"
#include "engine/render/gl_device.h"
#include "engine/render/screen.h"

namespace eng {

std::shared_ptr<Texture2D> Screenshot::Read() {
    if (!gpu::available()) return nullptr;
    int w = Screen::width(), h = Screen::height();
    std::vector<Color32> px = gpu::ReadFramebuffer(0, 0, 0, w, h);
    if (px.empty()) return nullptr;
    for (Color32& p : px) p.a = 255;  // the window's alpha is meaningless in a picture
    auto t = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
    t->name = "Screenshot";
    t->SetPixels32(px);
    return t;
}

bool Screenshot::Capture(const std::filesystem::path& file, std::string* error) {
    auto fail = [&](const std::string& why) {
        Log::Error("screenshot not written: " + why);
        if (error) *error = why;
        return false;
    };
    auto shot = Read();
    if (!shot) return fail("nothing is drawn without a window");
    std::vector<std::uint8_t> png = shot->EncodeToPNG();
    if (png.empty()) return fail("PNG encoding failed");
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return fail("cannot write " + file.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return fail("cannot write " + file.string() + ": " + ec.message());
    }
    return true;
}

}  // namespace eng
