// A language table as the game loads it from the content folder.
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "fuzz/fuzz_support.h"
#include "game/localization/LocalizationManager.h"

// Each input gets an emptied content folder and a new world.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto content = fuzz::CleanFolder("content");
    eng::Paths::SetContentDir(content);
    fuzz::WriteFile(content / "Localization" / "Fuzz.xml", fuzz::AsText(data, size));
    eng::World world;
    game::LocalizationManager& texts = game::LocalizationManager::Instance();
    texts.LoadLocalizedText("Fuzz.xml");
    // A fixed key first, which the table may well lack, then each key it holds; the texts returned
    // are ignored, only surviving the lookups matters.
    texts.GetLocalizedValue("Menu_Play");
    for (const auto& [key, value] : texts.localizedText()) texts.GetLocalizedValue(key);
    return 0;
}
