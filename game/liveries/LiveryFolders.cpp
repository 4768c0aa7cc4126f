/*
 * Turns the data folder into livery paths and names. A fixed table decides which folder names
 * count as models, and the listing reads the disk on each call, with nothing cached.
 */
#include "game/liveries/LiveryFolders.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace fs = std::filesystem;

namespace game {
namespace {

constexpr std::array<std::string_view, 13> kModelFolders = {
    "ZiU-5",    "ZiU",    "UMZ",   "Skoda-14Tr", "Megapolis", "MTB-82", "ELAZ",
    "O405-GTZ", "Ikarus", "KTG-1", "BKM_321",    "32100",     "PAZ"};

}  // namespace

std::span<const std::string_view> LiveryModelFolders() {
    return kModelFolders;
}

bool IsLiveryModelFolder(std::string_view name) {
    return std::find(kModelFolders.begin(), kModelFolders.end(), name) != kModelFolders.end();
}

fs::path LiveryRoot(const fs::path& dataDir) {
    return dataDir / std::string(kLiveryRootName);
}

std::vector<fs::path> ListLiveryFiles(const fs::path& modelFolder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With ec passed in, a missing or unreadable folder gives the empty list instead of an
    // exception.
    fs::directory_iterator it(modelFolder, ec);
    if (ec) return files;
    for (const fs::directory_entry& e : it) {
        std::error_code statEc;
        // The ending is compared by case, so "a.PNG" is not listed. A file whose status can't be
        // read counts as not regular.
        if (e.path().extension() == ".png" && e.is_regular_file(statEc)) files.push_back(e.path());
    }
    // Sorted by name, so the list reads the same on every machine and every run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string LiveryName(const fs::path& file) {
    return file.stem().string();
}

}  // namespace game
