#pragma once
// Where liveries live: the folder "Repaints" in the data folder, with one folder per vehicle model
// below it, and a livery is a "*.png" file directly in a model folder, named by its file name.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr std::string_view kLiveryRootName = "Repaints";

// The livery folder names of the thirteen vehicle models, in the order the game shows them.
std::span<const std::string_view> LiveryModelFolders();
bool IsLiveryModelFolder(std::string_view name);

// dataDir / "Repaints".
std::filesystem::path LiveryRoot(const std::filesystem::path& dataDir);

// The liveries of one model folder: the "*.png" regular files directly in it, sorted by name (other
// files and sub-folders are not liveries). Empty when the folder is missing or unreadable.
std::vector<std::filesystem::path> ListLiveryFiles(const std::filesystem::path& modelFolder);

// The livery's name: the file name without its ending.
std::string LiveryName(const std::filesystem::path& file);

}  // namespace game
