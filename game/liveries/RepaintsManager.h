#pragma once
// The livery library screen: one model's liveries with their pictures (one read per frame, so a
// folder of hundreds never stalls a frame), deleting a livery after a question, the livery folder
// opened in the desktop's file manager, every livery exported into one archive in the download
// folder, and the livery pack downloaded over HTTPS and unpacked with a progress bar.
//
// The download runs on a worker thread: the bar shows the bytes received of the announced size (up
// to half way), then the liveries unpacked (to the end). Leaving the screen cancels it. Only HTTPS
// addresses are fetched, the pack may not exceed maxDownloadMegabytes, and it is unpacked by the one
// livery unpacker (only "Repaints/<model>/<name>.png" files, nothing outside the livery folder);
// "Repaints.zip" is deleted once unpacked. The pack address is the setting "RepaintsPackUrl" when
// the player set one, else the screen's `url`.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/io/http_download.h"
#include "engine/render/texture.h"
#include "game/liveries/LiveryUnpacker.h"

namespace eng {
class Text;
class Image;
class Button;
class Slider;
}  // namespace eng

namespace game {

class RepaintsManager;

// One entry of the preview list.
class RepaintPreviewItem : public eng::Component {
public:
    eng::Ref<eng::Image> icon;
    eng::Ref<eng::Text> label;
    eng::Ref<RepaintsManager> manager;

    void DeleteRepaint();
    template <class V>
    void Reflect(V& v) {
        v("icon", icon);
        v("label", label);
        v("manager", manager);
    }
};

class RepaintsManager : public eng::Component {
public:
    inline static const std::string kDefaultPackUrl = "https://trolleysim.example.org/liveries/Repaints.zip";

    std::string filesPath;  // the data folder
    std::string selectedTroll;
    eng::Ref<eng::Text> repaintsPathText;
    eng::Ref<eng::Text> downloadProgressText;
    eng::Ref<eng::SceneObject> content;  // parent of the preview entries
    std::vector<eng::Ref<RepaintPreviewItem>> previewItems;
    std::vector<std::shared_ptr<eng::Texture2D>> repaints;  // the previews on screen
    eng::Ref<eng::Button> openFolderButton;
    eng::Ref<eng::Button> downloadButton;
    std::string url = kDefaultPackUrl;
    eng::Ref<eng::Slider> downloadProgressSlider;
    eng::Ref<eng::SceneObject> deleteWarn;
    eng::Ref<eng::Text> deleteWarnText;
    std::string toDeleteRepaintPath;

    int maxDownloadMegabytes = 512;
    int stallSeconds = 20;  // a download that gets nothing for this long fails
    std::string
        trustedCertificates;  // a certificate file to trust instead of the system's (a private server)

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    void ReloadRepaintsList(std::string trollName);
    void DownloadRepaints();
    void ExportRepaints();
    void OpenFolder();
    void DeleteRepaint(std::string repaintName);
    void AcceptDelete(bool value);

    // Preview down-scaling: fits into maxWidth x maxHeight keeping the proportions, never enlarges,
    // never below 1 x 1.
    static std::shared_ptr<eng::Texture2D> ResizeTexture(const eng::Texture2D& source, int maxWidth,
                                                         int maxHeight);

    enum class DownloadState { Idle, Checking, Downloading, Unpacking, Done, Failed };
    DownloadState downloadState() const { return state_; }
    float progress() const;
    // True while pictures are still being read into the list.
    bool loadingPreviews() const { return loading_; }
    // The archive "Repaints.kvrrepaint" goes here.
    static std::filesystem::path ExportPath();
    std::string PackUrl() const;

    template <class V>
    void Reflect(V& v) {
        v("selectedTroll", selectedTroll);
        v("repaintsPathText", repaintsPathText);
        v("downloadProgressText", downloadProgressText);
        v("content", content);
        v("openFolderButton", openFolderButton);
        v("downloadButton", downloadButton);
        v("url", url);
        v("downloadProgressSlider", downloadProgressSlider);
        v("deleteWarn", deleteWarn);
        v("deleteWarnText", deleteWarnText);
        v("maxDownloadMegabytes", maxDownloadMegabytes);
        v("stallSeconds", stallSeconds);
        v("trustedCertificates", trustedCertificates);
    }

private:
    eng::Task LoadTexturesAsync(std::vector<std::filesystem::path> files, int generation);
    void LoadSingleTexture(const std::filesystem::path& file);
    static std::shared_ptr<eng::Texture2D> LoadTexture(const std::filesystem::path& file);
    eng::Task DownloadAndExtractZip(std::string uri, std::filesystem::path path);
    void ClearPreviews();
    void Status(const std::string& text, bool failed, float bar);
    void StopDownload();

    DownloadState state_ = DownloadState::Idle;
    std::unique_ptr<eng::io::HttpDownload> transfer_;
    std::thread unpacker_;
    std::atomic<bool> cancelUnpack_{false};
    std::atomic<std::size_t> unpackDone_{0}, unpackTotal_{0};
    std::atomic<bool> unpackFinished_{false};
    LiveryUnpackResult unpackResult_;
    bool loading_ = false;
    int listGeneration_ = 0;
};

}  // namespace game
