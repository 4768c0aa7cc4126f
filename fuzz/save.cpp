// A save file read whatever it holds: nothing may crash, and what reads back must survive being
// written and read again unchanged (so a loaded save can always be saved again as it was).
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/io/result.h"
#include "fuzz/fuzz_support.h"
#include "game/persistence/SaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    // The same bytes as a save's name: the check must hold up to anything typed.
    (void)game::CheckSaveName(bytes);
    eng::io::Result<game::SaveData> save = game::ReadSaveFile(bytes);
    if (!save) return 0;
    eng::io::Result<std::string> once = game::WriteSaveFile(save.value());
    // Text the reader took in may hold characters a file cannot (a character reference to one).
    if (!once) return 0;
    eng::io::Result<game::SaveData> back = game::ReadSaveFile(once.value());
    if (!back) abort();
    eng::io::Result<std::string> twice = game::WriteSaveFile(back.value());
    if (!twice || twice.value() != once.value()) abort();
    return 0;
}
