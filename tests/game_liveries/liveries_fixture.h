#pragma once
// A data folder with the player's files around it, for livery tests that must show that nothing
// but the livery folder changes: a "Settings.xml", a save, and a folder beside the data folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture.h"
#include "tests/support/temp_dir.h"

namespace liveries_test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A real PNG of the given size in one colour.
inline std::string PngBytes(int width, int height, eng::Color32 colour = {200, 30, 30, 255}) {
    eng::Texture2D t(width, height, eng::TextureFormat::RGBA32, false);
    std::vector<eng::Color32> px(static_cast<std::size_t>(width) * height, colour);
    t.SetPixels32(px);
    auto bytes = t.EncodeToPNG();
    return std::string(bytes.begin(), bytes.end());
}

// A PNG whose header claims width x height (the rest is a small real picture): decoders that trust
// the header would allocate for the claim.
inline std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string bytes = PngBytes(2, 2);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
    };
    put(16, width);
    put(20, height);
    return bytes;
}

class PlayerFiles {
public:
    PlayerFiles() {
        WriteAll(data() / "Settings.xml", "player settings");
        WriteAll(data() / "Saves" / "NSK" / "morning.xml", "a save");
        WriteAll(outside() / "keep.txt", "beside the data folder");
    }
    const fs::path& root() const { return tmp_.path(); }
    fs::path data() const { return tmp_.path() / "data"; }
    fs::path outside() const { return tmp_.path() / "outside"; }
    fs::path liveries() const { return data() / "Repaints"; }

    // Every file and folder below the temporary root with its content ("/" for folders, "->" for
    // links): two snapshots differ exactly where something was touched.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root())) {
            const std::string rel = fs::relative(e.path(), root()).generic_string();
            if (e.is_symlink())
                out[rel] = "->" + fs::read_symlink(e.path()).string();
            else if (e.is_directory())
                out[rel] = "/";
            else
                out[rel] = ReadAll(e.path());
        }
        return out;
    }

    // The snapshot with only what lies outside the livery folder.
    std::map<std::string, std::string> OutsideLiveries() const {
        auto all = Snapshot();
        std::map<std::string, std::string> out;
        for (auto& [k, v] : all)
            if (k != "data/Repaints" && k.rfind("data/Repaints/", 0) != 0) out[k] = v;
        return out;
    }

private:
    trolleysim_test::TempDir tmp_;
};

}  // namespace liveries_test
