#pragma once
// Reading back what was drawn. Call after the world's frame and before the window presents it.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/texture.h"

namespace eng {

class Screenshot {
public:
    // The screen's pixels (rows from the bottom); nullptr without a GL context.
    static std::shared_ptr<Texture2D> Read();
    // Writes the screen as a PNG file (through a temporary file, so a failed write leaves any old
    // file whole). False, with the reason logged and in `error`, on failure.
    static bool Capture(const std::filesystem::path& file, std::string* error = nullptr);
};

}  // namespace eng
