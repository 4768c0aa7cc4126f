#pragma once
// The screen the game draws to: the window's drawable size in pixels, or a virtual size when
// headless (1280 x 720 unless set), so cameras and UI layout have a size either way.
#include <functional>
#include <vector>

namespace eng {

struct Resolution {
    int width = 0, height = 0;
    int refreshRate = 0;
};

class Screen {
public:
    static int width();
    static int height();
    static bool fullScreen();
    // Changes the window (or the virtual size headless).
    static void SetResolution(int width, int height, bool fullScreen);
    static void SetFullScreen(bool on);
    // The main display's native mode; the virtual size headless.
    static Resolution currentResolution();
    // Every mode the main display offers, largest first, each size once (its highest refresh rate);
    // the native mode alone when the display lists none (SDL's offscreen driver lists one), the
    // virtual size headless.
    static std::vector<Resolution> resolutions();
    static void SetCursorVisible(bool visible);
    static bool cursorVisible();
    static void SetCursorLocked(bool locked);

    // The window connects itself here; with no window these keep virtual values.
    struct Backend {
        std::function<void(int, int, bool)> setResolution;
        std::function<Resolution()> nativeResolution;
        std::function<void(bool)> setCursorVisible;
        std::function<void(bool)> setCursorLocked;
        std::function<std::vector<Resolution>()> displayModes;
    };
    static void Connect(Backend backend);
    static void Disconnect();
    // The window reports its drawable size and mode after every change.
    static void Report(int width, int height, bool fullScreen);
};

}  // namespace eng
