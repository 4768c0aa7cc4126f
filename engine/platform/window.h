#pragma once
// The game window on SDL2 with its OpenGL 3.3 core context, and the devices that feed the current
// world's input: keyboard, mouse (origin at the bottom left), wheel, touch (pixels, bottom left) and
// game controllers (plugged in and out at any time).
//
// One window per process. While it exists the renderer draws; without it the game runs headless.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/input/input.h"

union SDL_Event;

namespace eng {

struct WindowOptions {
    std::string title = "Trolleybus";
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool resizable = true;
    bool hidden = false;  // tests and tools draw without showing anything
    int vsync = -1;       // -1: QualitySettings::vSyncCount()
};

// Gamepad to on-screen input. Left stick x -> "Horizontal"; right trigger minus left trigger ->
// "Vertical"; the left trigger pressed past half also holds "Brake".
struct ControllerMapping {
    const char* a = "Doors";
    const char* b = "Shtangi";
    const char* x = "Camera";
    const char* y = "Horn";
    const char* leftShoulder = "LeftBlinkers";
    const char* rightShoulder = "RightBlinkers";
    const char* back = "AI";
    const char* start = "Pause";
    const char* brake = "Brake";
    float stickDeadZone = 0.15f;
};

class Window {
public:
    // Opens the window and its GL context; a failure (also logged) when there is no display or no
    // usable GL.
    static Result<std::unique_ptr<Window>> Create(const WindowOptions& options = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    static Window* Current();

    // Reads every pending event into World::CurrentOrNull()'s input. False once quitting was asked
    // for (window closed, SDL_QUIT).
    bool PollEvents();
    // Shows the frame drawn since the last call.
    void Present();

    bool quitRequested() const { return quit_; }
    void RequestQuit() { quit_ = true; }
    void CancelQuit() { quit_ = false; }

    // Drawable size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    void SetSize(int width, int height);
    bool fullscreen() const { return fullscreen_; }
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    // 0 off, 1 on, -1 adaptive where supported (falls back to on).
    void SetVSync(int interval);
    void SetTitle(std::string_view title);

    ControllerMapping& controllerMapping() { return mapping_; }
    int connectedControllers() const;

    // Handles one event as PollEvents would (device tests feed synthetic events through here too).
    void HandleEvent(const SDL_Event& e);

private:
    Window() = default;
    struct Impl;
    void UpdateSize();
    void ReleaseAllInput(InputState& in);

    std::unique_ptr<Impl> impl_;
    ControllerMapping mapping_;
    int width_ = 0, height_ = 0;
    bool fullscreen_ = false;
    bool quit_ = false;
    int qualityListener_ = 0;
};

// The eng::Key for an SDL scancode (Key::None for keys the game does not know).
Key KeyFromScancode(int sdlScancode);

}  // namespace eng
