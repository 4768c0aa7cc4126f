#pragma once
// Where the game keeps and finds its files. Each folder can be overridden (tests, the app's options).
#include <filesystem>

namespace eng {

class Paths {
public:
    // The player's writable folder: $XDG_DATA_HOME/trolleysim (~/.local/share/trolleysim).
    static std::filesystem::path DataDir();
    // The read-only folder of shipped files (scenes, templates, languages, sounds).
    static std::filesystem::path ContentDir();
    // The user's download folder (XDG_DOWNLOAD_DIR from user-dirs.dirs, else ~/Downloads).
    static std::filesystem::path DownloadDir();

    static void SetDataDir(const std::filesystem::path& p);
    static void SetContentDir(const std::filesystem::path& p);
    static void SetDownloadDir(const std::filesystem::path& p);
};

}  // namespace eng
