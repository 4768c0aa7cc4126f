/*
 * Opens one SDL window with an OpenGL 3.3 core context and turns SDL events into engine input.
 * Create() brings up SDL, the context and the GPU layer in that order, then hooks the window to
 * Screen and QualitySettings; the destructor undoes this. Each frame, PollEvents() drains the SDL
 * queue into HandleEvent(), which writes to the InputState of the current World, and Present()
 * shows the finished picture. Pads and fingers are tracked in Impl even while no World exists, so
 * their state is right when one appears. Positions are passed on in drawable pixels with the
 * origin at the bottom left.
 */
#include "engine/platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/gpu_context.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"

namespace eng {

namespace {

// Set once Create() has a working context and cleared by the destructor. A non-null value makes a
// second Create() fail.
Window* g_window = nullptr;

// State of one open controller, kept between events because a single axis event carries one value
// while steering and throttle are worked out from several. The sent and held members remember what
// the game was last told, so that unplugging the pad can undo exactly that.
struct Pad {
    SDL_GameController* handle = nullptr;
    std::string name;
    // Scaled values before the dead zone: leftX is -1..1, the triggers are 0..1.
    float leftX = 0, leftTrigger = 0, rightTrigger = 0;
    float sentHorizontal = 0, sentVertical = 0;
    bool brake = false;
    std::set<std::string> held;  // on-screen buttons this pad holds down
};

// Looked up anew for each event rather than cached, since the World can be replaced or absent
// between events. Callers must handle nullptr.
InputState* CurrentInput() {
    World* w = World::CurrentOrNull();
    return w ? &w->input() : nullptr;
}

// Cuts out the centre of the stick and stretches the rest back to the full range, so output starts
// from 0 at the edge of the zone instead of jumping. With dz = 0.2, an input of 0.6 gives (0.6 -
// 0.2) / 0.8 = 0.5, and -0.6 gives -0.5. For inputs within -1..1 a dz of 1 returns 0 before the
// division by zero could happen.
float DeadZone(float v, float dz) {
    float a = std::fabs(v);
    if (a <= dz) return 0;
    return std::copysign(std::min(1.0f, (a - dz) / (1.0f - dz)), v);
}

}  // namespace

// Scancodes name physical key positions, so bindings stay in place on any keyboard layout. The
// range branches depend on Key listing its letters, digits 1-9 and F1-F12 without gaps and in
// SDL's order: SDL_SCANCODE_C, for example, becomes Key::A + 2. Keys without a counterpart give
// Key::None, which HandleEvent() drops.
Key KeyFromScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL places 0 after 9, not before 1, so zero is left to the switch below.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0:
            return Key::Alpha0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_RETURN:
            return Key::Return;
        // Both Enter keys count as the same game key.
        case SDL_SCANCODE_KP_ENTER:
            return Key::Return;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_INSERT:
            return Key::Insert;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftControl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightControl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        case SDL_SCANCODE_UP:
            return Key::UpArrow;
        case SDL_SCANCODE_DOWN:
            return Key::DownArrow;
        case SDL_SCANCODE_LEFT:
            return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT:
            return Key::RightArrow;
        default:
            return Key::None;
    }
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::map<SDL_JoystickID, Pad> pads;
    // An entry lives from finger down to finger up, which is what frees its number for reuse.
    std::map<SDL_FingerID, int> fingers;  // SDL finger -> the game's small finger number
    std::vector<SDL_Sensor*> sensors;
    // The interval last requested through SetVSync(); -2 stands for none yet, so it differs from
    // the usual swap intervals -1, 0 and 1.
    int appliedVSync = -2;
};

// Each failure is logged and returned as text. The SDL error is copied into a string before any
// cleanup, because the cleanup calls can overwrite it.
Result<std::unique_ptr<Window>> Window::Create(const WindowOptions& o) {
    auto fail = [&](const std::string& why) {
        Log::Error("window not opened: " + why);
        return Result<std::unique_ptr<Window>>::Fail(why);
    };
    if (g_window) return fail("a window is already open");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(SDL_GetError());
    // Controllers and sensors are extras: the game runs on without them.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Log::Warning(std::string("game controllers unavailable: ") + SDL_GetError());
    SDL_InitSubSystem(SDL_INIT_SENSOR);

    // SDL reads these attributes while creating the window and context, so they have to be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    // With high DPI allowed, the drawable can have more pixels than the window has units;
    // UpdateSize() and the mouse code account for the difference.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    Impl& im = *w->impl_;
    im.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 std::clamp(o.width, 64, 16384), std::clamp(o.height, 64, 16384), flags);
    if (!im.window) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
        return fail(why);
    }
    im.context = SDL_GL_CreateContext(im.window);
    if (!im.context) {
        std::string why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(im.window);
        // The handle is nulled because w is destroyed on return, and its destructor would
        // otherwise destroy the window a second time.
        im.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
        return fail(why);
    }
    // The context must be current before the GPU layer attaches, since OpenGL entry points are
    // looked up against the current context.
    SDL_GL_MakeCurrent(im.window, im.context);
    if (Result<> attached = gpu::AttachContext(reinterpret_cast<gpu::ProcLoader>(SDL_GL_GetProcAddress));
        !attached) {
        SDL_GL_DeleteContext(im.context);
        SDL_DestroyWindow(im.window);
        im.context = nullptr;
        im.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
        return fail(attached.error());
    }
    g_window = w.get();
    w->fullscreen_ = o.fullscreen;
    w->UpdateSize();
    // A negative o.vsync means "use the quality setting".
    w->SetVSync(o.vsync >= 0 ? o.vsync : QualitySettings::vSyncCount());

    // The callbacks below hold this raw pointer. Returning the unique_ptr does not move the Window
    // itself, so the pointer stays valid until the destructor removes them.
    Window* self = w.get();
    w->qualityListener_ = QualitySettings::AddListener([self] {
        // The listener takes no argument saying what changed, so comparing first avoids setting
        // the swap interval again when another setting was touched.
        if (self->impl_->appliedVSync != QualitySettings::vSyncCount())
            self->SetVSync(QualitySettings::vSyncCount());
    });
    Screen::Connect({
        [self](int ww, int hh, bool full) {
            // The mode goes first: when leaving full screen, the size must be applied to an
            // ordinary window. In full screen the desktop's size is used and ww and hh are
            // ignored.
            self->SetFullscreen(full);
            if (!full) self->SetSize(ww, hh);
        },
        [] {
            SDL_DisplayMode m;
            // If the desktop mode can't be read, the current size at 60 Hz stands in for it.
            if (SDL_GetDesktopDisplayMode(0, &m) != 0)
                return Resolution{Screen::width(), Screen::height(), 60};
            return Resolution{m.w, m.h, m.refresh_rate};
        },
        [](bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); },
        [](bool locked) { SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE); },
        [] {
            std::vector<Resolution> modes;
            const int n = SDL_GetNumDisplayModes(0);
            for (int i = 0; i < n; ++i) {
                SDL_DisplayMode m;
                if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back({m.w, m.h, m.refresh_rate});
            }
            return modes;
        },
    });

    // A sensor sends update events only while it is open, so the handles are kept until the
    // destructor closes them.
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL)
            if (SDL_Sensor* s = SDL_SensorOpen(i)) im.sensors.push_back(s);
    // Controllers already plugged in arrive as "added" events on the first poll.
    return w;
}

// Runs in reverse of Create(): callbacks that point to this object go first, then the devices, the
// GPU layer, the context, the window, and SDL's subsystems last. It also runs for a half-built
// window when Create() fails, hence the null checks.
Window::~Window() {
    QualitySettings::RemoveListener(qualityListener_);
    // A window that failed in Create() was never registered, so it must not disconnect Screen.
    if (g_window == this) {
        Screen::Disconnect();
        g_window = nullptr;
    }
    if (!impl_) return;
    for (auto& [id, pad] : impl_->pads)
        if (pad.handle) SDL_GameControllerClose(pad.handle);
    for (SDL_Sensor* s : impl_->sensors) SDL_SensorClose(s);
    if (impl_->context) {
        // DetachContext() has to run while this window's context is current and still exists, so
        // that its OpenGL calls reach the right one.
        SDL_GL_MakeCurrent(impl_->window, impl_->context);
        gpu::DetachContext();
        SDL_GL_DeleteContext(impl_->context);
    }
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

Window* Window::Current() {
    return g_window;
}

// Measures in drawable pixels, not window units: an 800x600 window on a display with 2x scaling
// reports 1600x1200. At least 1 is kept in each direction, so a window without area can't cause a
// division by zero in code that uses the size.
void Window::UpdateSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    width_ = std::max(1, w);
    height_ = std::max(1, h);
    Screen::Report(width_, height_, fullscreen_);
}

// w and h are window units, held to the same 64..16384 range as in Create(). The size is read back
// at once, so callers need not wait for the resize event.
void Window::SetSize(int w, int h) {
    SDL_SetWindowSize(impl_->window, std::clamp(w, 64, 16384), std::clamp(h, 64, 16384));
    UpdateSize();
}

// On failure the flag and the reported size keep their old values, so they still match what is on
// screen.
void Window::SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("full screen not changed: ") + SDL_GetError());
        return;
    }
    fullscreen_ = on;
    UpdateSize();
}

// A negative interval asks for adaptive sync, which not every driver offers; ordinary vsync (1) is
// the fallback. The requested value is recorded, not the fallback, so the quality listener sees no
// difference and does not retry at each notification.
void Window::SetVSync(int interval) {
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
    impl_->appliedVSync = interval;
}

void Window::SetTitle(std::string_view title) {
    // A string_view need not end in a zero byte, but SDL needs one, hence the copy.
    SDL_SetWindowTitle(impl_->window, std::string(title).c_str());
}

int Window::connectedControllers() const {
    return static_cast<int>(impl_->pads.size());
}

void Window::Present() {
    SDL_GL_SwapWindow(impl_->window);
}

// Handles everything that is waiting, even after a quit event. Returns false once quitting was
// requested; quit_ is not reset here, so later calls return false too.
bool Window::PollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    return !quit_;
}

// Queues a release just for what the input state reports as held, so no release arrives without a
// press. Mouse buttons 0..2 use the numbering from HandleEvent().
void Window::ReleaseAllInput(InputState& in) {
    // Keys released while another window has the focus never come back as events.
    for (int k = 1; k < static_cast<int>(Key::Count); ++k)
        if (in.GetKey(static_cast<Key>(k))) in.QueueKey(static_cast<Key>(k), false);
    for (int b = 0; b < 3; ++b)
        if (in.GetMouseButton(b)) in.QueueMouseButton(b, false);
}

// Routes one event. Window and device bookkeeping is done whether or not a World exists; anything
// meant for the game is skipped while `in` is null.
void Window::HandleEvent(const SDL_Event& e) {
    InputState* in = CurrentInput();
    Impl& im = *impl_;
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    UpdateSize();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (in) ReleaseAllInput(*in);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is not a new press. Repeated characters still reach text fields through
            // SDL_TEXTINPUT.
            if (e.key.repeat) break;
            bool down = e.type == SDL_KEYDOWN;
            // Alt+Enter is used up here, so the game does not also see a press of Return.
            if (down && e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
                ToggleFullscreen();
                break;
            }
            Key k = KeyFromScancode(e.key.keysym.scancode);
            if (in && k != Key::None) in->QueueKey(k, down);
            break;
        }
        case SDL_TEXTINPUT:
            if (in) in->QueueText(e.text.text);
            break;
        case SDL_MOUSEMOTION: {
            if (!in) break;
            int ww = 1, wh = 1;
            // SDL gives the mouse in window units from the top left. In an 800x600 window with a
            // 1600x1200 drawable, the scale is 2, so (100, 150) becomes (200, 1200 - 300) = (200,
            // 900).
            SDL_GetWindowSize(im.window, &ww, &wh);
            float sx = static_cast<float>(width_) / static_cast<float>(std::max(1, ww));
            float sy = static_cast<float>(height_) / static_cast<float>(std::max(1, wh));
            in->SetMousePosition({static_cast<float>(e.motion.x) * sx,
                                  static_cast<float>(height_) - static_cast<float>(e.motion.y) * sy});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!in) break;
            // SDL numbers the buttons left, middle, right; the game uses 0 left, 1 right, 2
            // middle. Extra side buttons give -1 and are ignored.
            int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
            if (b >= 0) in->QueueMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (!in) break;
            float dy = e.wheel.preciseY;
            // Under "natural" scrolling SDL reports the reversed direction; negating it gives the
            // same sign on every system.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
            in->AddMouseWheel(dy);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            auto it = im.fingers.find(e.tfinger.fingerId);
            if (it == im.fingers.end()) {
                if (e.type != SDL_FINGERDOWN) break;  // a finger we never saw go down
                // The lowest free number, as fingers are numbered on touch screens.
                auto used = [&](int n) {
                    for (auto& [f, k] : im.fingers)
                        if (k == n) return true;
                    return false;
                };
                // With fingers 0 and 1 down, lifting the first frees 0, and the next touch takes 0
                // while the other finger keeps 1.
                int id = 0;
                while (used(id)) ++id;
                it = im.fingers.emplace(e.tfinger.fingerId, id).first;
            }
            // Touch positions arrive as fractions of the window from the top left, so y is flipped
            // as for the mouse.
            Vector2 pos{e.tfinger.x * static_cast<float>(width_),
                        (1.0f - e.tfinger.y) * static_cast<float>(height_)};
            TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            if (in) in->QueueTouch(it->second, pos, phase);
            // Erased after queueing, because the call above still reads the number through `it`.
            // This happens without a World too, or the number would stay taken.
            if (e.type == SDL_FINGERUP) im.fingers.erase(it);
            break;
        }
        case SDL_SENSORUPDATE: {
            SDL_Sensor* s = SDL_SensorFromInstanceID(e.sensor.which);
            if (in && s && SDL_SensorGetType(s) == SDL_SENSOR_ACCEL) {
                // SDL reports m/s^2 with gravity pointing up; the game wants g with gravity down.
                const float g = SDL_STANDARD_GRAVITY;
                // A reading of +9.80665 along an axis becomes -1.
                in->SetAcceleration({-e.sensor.data[0] / g, -e.sensor.data[1] / g, -e.sensor.data[2] / g});
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // In this event `which` is a device index; in the removal, axis and button events it
            // is an instance id. The pad is therefore stored under the instance id fetched below.
            SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
            if (!gc) {
                Log::Warning(std::string("game controller not opened: ") + SDL_GetError());
                break;
            }
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
            if (im.pads.count(id)) {
                SDL_GameControllerClose(gc);  // the open above only added a reference
                break;
            }
            Pad& p = im.pads[id];
            p.handle = gc;
            const char* name = SDL_GameControllerName(gc);
            p.name = name ? name : "controller";
            Log::Info("game controller connected: " + p.name);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = im.pads.find(e.cdevice.which);
            if (it == im.pads.end()) break;
            Pad& p = it->second;
            // Let go of everything the pad held, so nothing stays pressed or steered.
            if (in) {
                for (const std::string& b : p.held) in->QueueButton(b, false);
                // An axis is zeroed only if this pad had moved it, so unplugging an idle pad
                // leaves steering from another source alone.
                if (p.sentHorizontal != 0) in->SetAxis("Horizontal", 0);
                if (p.sentVertical != 0) in->SetAxis("Vertical", 0);
            }
            Log::Info("game controller disconnected: " + p.name);
            if (p.handle) SDL_GameControllerClose(p.handle);
            im.pads.erase(it);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = im.pads.find(e.caxis.which);
            if (it == im.pads.end()) break;
            Pad& p = it->second;
            // The raw range is -32768..32767, so the lowest value divides to slightly below -1 and
            // is clamped.
            float v = std::max(-1.0f, static_cast<float>(e.caxis.value) / 32767.0f);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    p.leftX = v;
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    p.leftTrigger = std::max(0.0f, v);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    p.rightTrigger = std::max(0.0f, v);
                    break;
                default:
                    // Leaves the function, since the other axes drive nothing.
                    return;
            }
            // The new position is already stored, but the sent values are not touched, so the
            // first axis event after a World appears delivers it.
            if (!in) break;
            // Only changes are sent, so a pad at rest never overrides the on-screen controls.
            float h = DeadZone(p.leftX, mapping_.stickDeadZone);
            // The triggers work against each other: right at 1 and left at 0.25 give 0.75. Tiny
            // remainders snap to 0, so that released triggers settle at an exact zero and stop
            // causing updates.
            float vert = p.rightTrigger - p.leftTrigger;
            if (std::fabs(vert) < 0.02f) vert = 0;
            if (h != p.sentHorizontal) in->SetAxis("Horizontal", p.sentHorizontal = h);
            if (vert != p.sentVertical) in->SetAxis("Vertical", p.sentVertical = vert);
            // Beyond half travel the left trigger also presses the brake button, in addition to
            // its part in the vertical axis. The button is queued only when this state flips, not
            // at each movement.
            bool brake = p.leftTrigger > 0.5f;
            if (brake != p.brake && mapping_.brake) {
                p.brake = brake;
                in->QueueButton(mapping_.brake, brake);
                if (brake)
                    p.held.insert(mapping_.brake);
                else
                    p.held.erase(mapping_.brake);
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = im.pads.find(e.cbutton.which);
            if (it == im.pads.end()) break;
            const char* name = nullptr;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    name = mapping_.a;
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                    name = mapping_.b;
                    break;
                case SDL_CONTROLLER_BUTTON_X:
                    name = mapping_.x;
                    break;
                case SDL_CONTROLLER_BUTTON_Y:
                    name = mapping_.y;
                    break;
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                    name = mapping_.leftShoulder;
                    break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                    name = mapping_.rightShoulder;
                    break;
                case SDL_CONTROLLER_BUTTON_BACK:
                    name = mapping_.back;
                    break;
                case SDL_CONTROLLER_BUTTON_START:
                    name = mapping_.start;
                    break;
                default:
                    break;
            }
            // Buttons that are not handled above, or have no name in the mapping, do nothing.
            if (!name) break;
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            // Recorded even without a World, so that a later disconnect knows what to release.
            if (down)
                it->second.held.insert(name);
            else
                it->second.held.erase(name);
            if (in) in->QueueButton(name, down);
            break;
        }
        default:
            break;
    }
}

}  // namespace eng
