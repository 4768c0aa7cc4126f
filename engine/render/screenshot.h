#pragma once
// Reading back what was drawn. Call after the world's frame and before the window presents it.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/result.h"
#include "engine/render/texture.h"

namespace eng {

class Screenshot {
public:
    // The screen's pixels (rows from the bottom); nullptr without a GL context.
    static std::shared_ptr<Texture2D> Read();
    // Writes the screen as a PNG file (crash-safe: a failed write leaves any old file whole). A
    // failure is also logged.
    static Result<> Capture(const std::filesystem::path& file);
};

}  // namespace eng
