/*
 * Copies the window's framebuffer into a texture and, for a file, encodes that texture as PNG and
 * writes it in one atomic step. Capture builds on Read and stops at the first step that fails.
 */
#include "engine/render/screenshot.h"

#include <string_view>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/render/gl_device.h"
#include "engine/render/screen.h"

namespace eng {

std::shared_ptr<Texture2D> Screenshot::Read() {
    if (!gpu::available()) return nullptr;
    int w = Screen::width(), h = Screen::height();
    std::vector<Color32> px = gpu::ReadFramebuffer(0, 0, 0, w, h);
    // An empty read-back gives nullptr too, so callers have a single failure to test.
    if (px.empty()) return nullptr;
    for (Color32& p : px) p.a = 255;  // the window's alpha is meaningless in a picture
    auto t = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
    t->name = "Screenshot";
    t->SetPixels32(px);
    return t;
}

Result<> Screenshot::Capture(const std::filesystem::path& file) {
    // The failing steps below leave through this, so the log and the returned result carry the
    // same reason.
    auto fail = [](const std::string& why) {
        Log::Error("screenshot not written: " + why);
        return Result<>::Fail(why);
    };
    auto shot = Read();
    if (!shot) return fail("nothing is drawn without a window");
    std::vector<std::uint8_t> png = shot->EncodeToPNG();
    if (png.empty()) return fail("PNG encoding failed");
    Result<> written = io::WriteFileAtomically(
        file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (!written) return fail(written.error());
    return Result<>::Ok();
}

}  // namespace eng
