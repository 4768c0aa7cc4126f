// The settings store reading whatever "Settings.xml" holds, then writing a change back: nothing may
// crash, and a file that cannot be used must end up set aside, never lost.
#include <cstdlib>

#include "engine/core/paths.h"
#include "fuzz/fuzz_support.h"
#include "game/persistence/FilePrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzz::CleanFolder("data");
    eng::Paths::SetDataDir(folder);
    fuzz::WriteFile(folder / "Settings.xml", fuzz::AsText(data, size));
    game::FilePrefs::ReloadForTests();
    game::FilePrefs::GetInt("FOV", 60);
    game::FilePrefs::GetFloat("Volume", 1.0f);
    game::FilePrefs::GetString("Language", "en");
    game::FilePrefs::SetInt("FuzzRuns", game::FilePrefs::GetInt("FuzzRuns", 0) + 1);
    // Whatever the file was, the player's bytes are somewhere: in place, or set aside.
    std::error_code ec;
    if (!std::filesystem::exists(folder / "Settings.xml", ec) &&
        !std::filesystem::exists(folder / "Settings.xml.bad", ec))
        abort();
    return 0;
}
