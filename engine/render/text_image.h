#pragma once
// Text drawn into a picture of its own, for things in the world that carry writing (route boards,
// street and stop signs): lines of text centred over a plain background. Works headless (the glyphs
// are rasterised on the CPU).
#include <memory>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/texture.h"

namespace eng {

struct TextImageLine {
    std::string text;  // UTF-8
    float size = 32;   // pixels to the em; shrunk to fit the picture's width
    Color32 color{255, 255, 255, 255};
};

// A width x height picture (clamped to 1..1024) with the lines stacked and each centred. Lines too
// wide are drawn smaller, never cut.
std::shared_ptr<Texture2D> DrawTextImage(Font& font, int width, int height, Color32 background,
                                         const std::vector<TextImageLine>& lines);

}  // namespace eng
