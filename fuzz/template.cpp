// A template file as the scene loader reads it by name, then copied into a world.
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/scene/scene_file.h"
#include "fuzz/fuzz_support.h"
#include "game/shell/GameSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set up once per process; the content folder below is renewed for each input.
    static const bool once = [] {
        fuzz::Scratch();
        eng::Paths::SetDataDir(fuzz::CleanFolder("data"));
        game::SetupGame("fuzz");
        return true;
    }();
    (void)once;
    const auto content = fuzz::CleanFolder("content");
    eng::Paths::SetContentDir(content);
    fuzz::WriteFile(content / "templates" / "Fuzz.json", fuzz::AsText(data, size));
    // Each input is stored under the same name, so templates kept from the last one are dropped;
    // otherwise Get could answer without reading the new file.
    eng::Templates::Clear();
    eng::Result<const eng::Template*> t = eng::Templates::Get("Fuzz");
    if (!t) return 0;
    eng::World world;
    eng::Instantiate(*t.value());
    world.Frame(0.02f);
    return 0;
}
