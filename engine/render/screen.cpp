/*
 * Keeps one process-wide record of the screen's size, mode and cursor flag, and forwards requests
 * to the callbacks of a connected backend. With a backend, a size change goes out through its
 * callback and the record follows when Report is called; without one, the request is stored
 * directly. Each callback is tested before use, so a backend may leave some empty.
 */
#include "engine/render/screen.h"

#include <algorithm>

namespace eng {

namespace {
struct ScreenState {
    int width = 1280, height = 720;
    bool fullScreen = false;
    bool cursorVisible = true;
    bool connected = false;
    Screen::Backend backend;
};
// Never destroyed: a window kept in a static (a benchmark's) disconnects itself at exit, after
// statics made later than it, as this one is, would already be gone.
ScreenState& S() {
    static ScreenState& s = *new ScreenState;
    return s;
}
}  // namespace

int Screen::width() {
    return S().width;
}
int Screen::height() {
    return S().height;
}
bool Screen::fullScreen() {
    return S().fullScreen;
}

void Screen::SetResolution(int w, int h, bool full) {
    w = std::clamp(w, 1, 16384);
    h = std::clamp(h, 1, 16384);
    ScreenState& s = S();
    // The record is left alone on this path: width() and height() keep their old values until
    // Report brings the size the window really got.
    if (s.connected && s.backend.setResolution) {
        s.backend.setResolution(w, h, full);
        return;
    }
    s.width = w;
    s.height = h;
    s.fullScreen = full;
}

void Screen::SetFullScreen(bool on) {
    SetResolution(width(), height(), on);
}

Resolution Screen::currentResolution() {
    ScreenState& s = S();
    if (s.connected && s.backend.nativeResolution) return s.backend.nativeResolution();
    return {s.width, s.height, 60};
}

std::vector<Resolution> Screen::resolutions() {
    ScreenState& s = S();
    std::vector<Resolution> modes;
    if (s.connected && s.backend.displayModes) modes = s.backend.displayModes();
    std::erase_if(modes, [](const Resolution& r) { return r.width <= 0 || r.height <= 0; });
    // Puts equal sizes side by side with the highest refresh rate first, because unique keeps the
    // first of each run: 1920 x 1080 at 60 and at 144 become one entry at 144.
    std::stable_sort(modes.begin(), modes.end(), [](const Resolution& a, const Resolution& b) {
        if (a.width != b.width) return a.width > b.width;
        if (a.height != b.height) return a.height > b.height;
        return a.refreshRate > b.refreshRate;
    });
    modes.erase(std::unique(modes.begin(), modes.end(),
                            [](const Resolution& a, const Resolution& b) {
                                return a.width == b.width && a.height == b.height;
                            }),
                modes.end());
    if (modes.empty()) modes.push_back(currentResolution());
    return modes;
}

void Screen::SetCursorVisible(bool visible) {
    ScreenState& s = S();
    s.cursorVisible = visible;
    if (s.connected && s.backend.setCursorVisible) s.backend.setCursorVisible(visible);
}

bool Screen::cursorVisible() {
    return S().cursorVisible;
}

void Screen::SetCursorLocked(bool locked) {
    ScreenState& s = S();
    if (s.connected && s.backend.setCursorLocked) s.backend.setCursorLocked(locked);
}

void Screen::Connect(Backend b) {
    S().backend = std::move(b);
    S().connected = true;
}

void Screen::Disconnect() {
    // Drops the callbacks with whatever they captured; the last size, mode and cursor flag stay
    // readable.
    S().backend = {};
    S().connected = false;
}

void Screen::Report(int w, int h, bool full) {
    ScreenState& s = S();
    // A window reporting 0 x 0 is stored as 1 x 1, so an aspect ratio never divides by zero.
    s.width = std::max(1, w);
    s.height = std::max(1, h);
    s.fullScreen = full;
}

}  // namespace eng
