// A scene file built into a world with every game component known, against the shipped templates,
// then run for a few frames: a scene that loads must also survive its first updates.
#include "engine/core/json_parse.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/scene/scene_file.h"
#include "fuzz/fuzz_support.h"
#include "game/shell/GameSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        fuzz::Scratch();
        eng::Paths::SetContentDir(fuzz::ShippedContent());
        eng::Paths::SetDataDir(fuzz::CleanFolder("data"));
        game::SetupGame("fuzz");
        return true;
    }();
    (void)once;
    eng::Result<eng::Json> doc = eng::ParseJsonText(fuzz::AsText(data, size), /*comments=*/true);
    if (!doc) return 0;
    eng::World world;
    if (!eng::BuildSceneJson(world, doc.value(), "scenes/Fuzz.json")) return 0;
    for (int i = 0; i < 3; ++i) world.Frame(0.02f);
    return 0;
}
