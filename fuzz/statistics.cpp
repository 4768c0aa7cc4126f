// The statistics store: the first byte picks whether the rest is the file itself (mostly refused at
// the Base64 or cipher check) or a plain document that is encrypted with the game's key first, so
// that the XML reader behind the decryption is reached too.
#include "engine/core/paths.h"
#include "engine/io/aes.h"
#include "engine/io/base64.h"
#include "engine/io/text_encoding.h"
#include "fuzz/fuzz_support.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/StatisticSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const bool once = [] {
        eng::Paths::SetContentDir(fuzz::ShippedContent());
        game::GameConfig::ReloadForTests();
        return true;
    }();
    (void)once;
    const auto folder = fuzz::CleanFolder("data");
    eng::Paths::SetDataDir(folder);
    std::string_view rest = fuzz::AsText(data + 1, size - 1);
    std::string file(rest);
    if (data[0] & 1) {
        const std::string& key = game::GameConfig::StatisticsKey();
        auto cipher = eng::io::AesCbcEncrypt(rest, key, std::string(16, '\0'));
        if (!cipher) return 0;
        auto utf16 = eng::io::EncodeUtf16Le(eng::io::Base64Encode(cipher.value()), true);
        if (!utf16) return 0;
        file = utf16.value();
    }
    fuzz::WriteFile(folder / "Statistic.xml", file);
    game::StatisticSystem::ReloadForTests();
    game::StatisticSystem::GetInt("Passengers");
    game::StatisticSystem::GetFloat("Probeg_ZiU-9");
    game::StatisticSystem::SetInt("Passengers", game::StatisticSystem::GetInt("Passengers") + 1);
    return 0;
}
