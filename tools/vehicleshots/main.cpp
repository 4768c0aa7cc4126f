// vehicleshots: photographs every vehicle model in the showroom with the game's own renderer and
// writes the pictures content/vehicles/<model>.png, the visual reference of what each model looks
// like (and what the model tests compare their pictures with).
//
//   vehicleshots [--content DIR] [--size WxH] [--only MODEL]
//
// Runs in a hidden window (SDL_VIDEODRIVER=offscreen works without a display). The player's data
// folder is left alone: settings and statistics go to a temporary folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/ModelPortrait.h"

namespace fs = std::filesystem;

// Checks the arguments first, then points the global paths at a per-process folder, sets up the
// game and opens one window that serves the whole run. Each model is then photographed in its own
// world, encoded and written under the content folder. A model that fails is counted and the loop
// moves on, so one bad model doesn't cost the others their pictures. The exit code is 2 for bad
// arguments, 1 for any counted failure and 0 otherwise.
int main(int argc, char** argv) {
    fs::path content = fs::path(TROLLEYSIM_SOURCE_DIR) / "content";
    int width = 640, height = 360;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--content" && i + 1 < argc) {
            content = argv[++i];
        } else if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            // The condition has already parsed argv[i + 1], so this only steps past it. A
            // half-matching value such as "800x" yields one number, not two, and ends in the usage
            // message.
            ++i;
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vehicleshots [--content DIR] [--size WxH] [--only MODEL]\n");
            return 2;
        }
    }
    // Returning here, before the temporary folder exists, leaves nothing to clean up.
    if (width < 64 || height < 64 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "vehicleshots: a size from 64x64 to 4096x4096, please\n");
        return 2;
    }
    // The final 0 keeps a value already in the environment, so a caller can still choose another
    // driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    // The process id keeps runs going on at the same time out of each other's folders.
    const fs::path data = fs::temp_directory_path() / ("vehicleshots-" + std::to_string(::getpid()));
    fs::create_directories(data);
    eng::Paths::SetDataDir(data);
    eng::Paths::SetContentDir(content);
    game::SetupGame("vehicleshots");
    eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
    game::FilePrefs::ReloadForTests();
    game::StatisticSystem::ReloadForTests();

    eng::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = 0;
    eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(o);
    std::unique_ptr<eng::Window> window = std::move(opened).value_or(nullptr);
    int failed = 0;
    if (!window) {
        std::fprintf(stderr, "vehicleshots: no window: %s\n", opened.error().c_str());
        failed = 1;
    }
    std::vector<std::string> models;
    if (window) {
        eng::Result<std::vector<std::string>> names = game::ModelNames();
        models = names.value_or({});
        if (models.empty()) {
            std::fprintf(stderr, "vehicleshots: no models: %s\n", names.error().c_str());
            failed = 1;
        }
    }
    for (const std::string& m : models) {
        if (!only.empty() && m != only) continue;
        auto world = std::make_unique<eng::World>();
        auto shot = game::PhotographModel(*world, m, false);
        // A failed shot becomes an empty buffer, so the check below handles it together with a
        // failed encode.
        std::vector<std::uint8_t> png = shot ? shot.value()->EncodeToPNG() : std::vector<std::uint8_t>{};
        const fs::path out = content / "vehicles" / (m + ".png");
        // An empty buffer short-circuits the write, which leaves an existing picture in place.
        if (png.empty() || !eng::io::WriteFileAtomically(out, std::string(png.begin(), png.end())).ok()) {
            std::fprintf(stderr, "vehicleshots: %s: %s\n", m.c_str(),
                         shot ? "not written" : shot.error().c_str());
            ++failed;
            continue;
        }
        std::printf("vehicleshots: %s\n", out.c_str());
    }
    window.reset();
    std::error_code ec;
    // With the error code overload, a failed removal doesn't throw or change the exit status.
    fs::remove_all(data, ec);
    return failed ? 1 : 0;
}
