/*
 * Works out three folders anew on each call: an override wins if one was set, otherwise
 * environment variables, a build-time macro or a fallback decide. Overrides last for the whole
 * process, and a path already handed out does not change when one is set later. Nothing here
 * creates a folder.
 */
#include "engine/core/paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace eng {
namespace {

std::optional<fs::path>& DataOverride() {
    static std::optional<fs::path> p;
    return p;
}
std::optional<fs::path>& ContentOverride() {
    static std::optional<fs::path> p;
    return p;
}
std::optional<fs::path>& DownloadOverride() {
    static std::optional<fs::path> p;
    return p;
}

fs::path Home() {
    const char* h = std::getenv("HOME");
    // An empty HOME counts as unset, since it would turn the paths built on it into relative ones.
    return h && *h ? fs::path(h) : fs::temp_directory_path();
}

}  // namespace

fs::path Paths::DataDir() {
    if (DataOverride()) return *DataOverride();
    const char* x = std::getenv("XDG_DATA_HOME");
    fs::path base = (x && *x) ? fs::path(x) : Home() / ".local" / "share";
    return fs::absolute(base / "trolleysim");
}

fs::path Paths::ContentDir() {
    if (ContentOverride()) return *ContentOverride();
#ifdef TROLLEYSIM_CONTENT_DIR
    return fs::path(TROLLEYSIM_CONTENT_DIR);
#else
    return fs::absolute("content");
#endif
}

fs::path Paths::DownloadDir() {
    if (DownloadOverride()) return *DownloadOverride();
    // XDG user dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads" in ~/.config/user-dirs.dirs
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    fs::path file = ((cfg && *cfg) ? fs::path(cfg) : Home() / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOWNLOAD_DIR=";
        // Matches only at position 0, so a line starting with # is skipped.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        const std::string home = "$HOME";
        // With HOME=/home/u, "$HOME/Downloads" has lost its quotes by now and becomes
        // /home/u/Downloads.
        if (v.rfind(home, 0) == 0) v = Home().string() + v.substr(home.size());
        // An empty value does not end the search; a later line may still supply one.
        if (!v.empty()) return fs::path(v);
    }
    return Home() / "Downloads";
}

void Paths::SetDataDir(const fs::path& p) {
    // Made absolute now, so a later change of working directory cannot move the folder.
    DataOverride() = fs::absolute(p);
}
void Paths::SetContentDir(const fs::path& p) {
    ContentOverride() = fs::absolute(p);
}
void Paths::SetDownloadDir(const fs::path& p) {
    DownloadOverride() = fs::absolute(p);
}

}  // namespace eng
