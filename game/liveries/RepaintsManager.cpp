/*
 * Lists one model's liveries as small previews and deletes, exports or downloads them.
 * ReloadRepaintsList empties the list and starts a task that adds one entry a frame;
 * listGeneration_ tells an outdated task to stop. Deleting takes two calls: DeleteRepaint stores
 * the path and asks, AcceptDelete removes the file and reloads. A download is one task that looks
 * once a frame at a probe, then at the real transfer, then at the unpacker_ thread, while state_
 * keeps a second one from starting. StopDownload must join that thread before the object goes,
 * because the thread writes to members.
 */
#include "game/liveries/RepaintsManager.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/io/desktop.h"
#include "engine/io/http_download.h"
#include "engine/io/result.h"
#include "engine/io/zip_archive.h"
#include "engine/ui/ui.h"
#include "game/liveries/LiveryFolders.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/persistence/FilePrefs.h"

namespace fs = std::filesystem;

namespace game {
namespace {

const eng::Color kGreen{0, 1, 0, 1};
const eng::Color kRed{1, 0, 0, 1};
constexpr int kPreviewSize = 256;

std::string Localized(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// Halves go to the even neighbour, as the rest of the game rounds.
int RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 3.5
    // gives 4, where std::round would give 3 and 4.
    return static_cast<int>(std::nearbyint(v));
}

// A livery name as the list shows it may only name a file of the listed folder.
bool PlainName(const std::string& name) {
    // The name gets joined to a folder path, so a separator or ".." could lead out of that folder,
    // as "../x" would. Dots inside a name are allowed: "a..b" passes.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

eng::SceneObject* MakeRect(eng::World& world, const std::string& name, eng::Transform& parent,
                           eng::Vector2 anchorMin, eng::Vector2 anchorMax, eng::Vector2 pivot,
                           eng::Vector2 size, eng::Vector2 position) {
    eng::SceneObject* o = world.CreateObject(name, &parent);
    auto* rt = o->AddComponent<eng::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->anchoredPosition = position;
    return o;
}

}  // namespace

void RepaintPreviewItem::DeleteRepaint() {
    // The label text doubles as the file name without ".png", so it has to stay exactly what
    // LoadSingleTexture put there.
    if (manager && label) manager->DeleteRepaint(label->text);
}

void RepaintsManager::Awake() {
    // Set before Start, whose first listing already builds its folder from this path.
    filesPath = eng::Paths::DataDir().string();
    if (downloadProgressText) downloadProgressText->text.clear();
}

void RepaintsManager::Start() {
    // The desktop has a file manager to show the folder in.
    if (openFolderButton) openFolderButton->interactable = true;
    if (deleteWarn) deleteWarn->SetActive(false);
    // The screen opens on the model it names.
    if (!selectedTroll.empty()) ReloadRepaintsList(selectedTroll);
}

std::string RepaintsManager::PackUrl() const {
    // Read on each call, so a changed setting counts from the next download on.
    std::string stored = FilePrefs::GetString("RepaintsPackUrl");
    return stored.empty() ? url : stored;
}

fs::path RepaintsManager::ExportPath() {
    return eng::Paths::DownloadDir() / "Repaints.kvrrepaint";
}

void RepaintsManager::ClearPreviews() {
    ++listGeneration_;  // a listing still under way stops at its next picture
    // An outdated task leaves this flag alone, so it has to be cleared here.
    loading_ = false;
    for (auto& item : previewItems)
        if (item) world().Destroy(&item->gameObject());
    previewItems.clear();
    repaints.clear();
}

// The parameter is a copy on purpose of the move below: AcceptDelete and the download pass
// selectedTroll itself, and a reference would move the string onto itself.
void RepaintsManager::ReloadRepaintsList(std::string trollName) {
    ClearPreviews();
    selectedTroll = std::move(trollName);
    const fs::path folder = LiveryRoot(filesPath) / selectedTroll;
    if (repaintsPathText) repaintsPathText->text = folder.string();
    std::error_code ec;
    // Either exit leaves an empty list and starts no task. The name is tested first, so an empty
    // or unfit one is not looked up on disk.
    if (!PlainName(selectedTroll) || !fs::is_directory(folder, ec)) return;
    // Hands over the number ClearPreviews has just raised; the task is current only as long as the
    // two stay equal.
    StartTask(LoadTexturesAsync(ListLiveryFiles(folder), listGeneration_));
}

// The arguments are taken by value because the task outlives the call that starts it; references
// would dangle after the first co_await.
eng::Task RepaintsManager::LoadTexturesAsync(std::vector<fs::path> files, int generation) {
    loading_ = true;
    for (const fs::path& file : files) {
        // Checked after each wait, since the list may have been cleared in between. Without it the
        // old model's pictures would be added to the new model's list.
        if (generation != listGeneration_) co_return;
        LoadSingleTexture(file);
        co_await eng::NextFrame{};
    }
    // Only the current listing may lower the flag; an outdated one would report a newer listing as
    // finished.
    if (generation == listGeneration_) loading_ = false;
}

std::shared_ptr<eng::Texture2D> RepaintsManager::LoadTexture(const fs::path& file) {
    auto full = eng::Texture2D::FromPNGFile(file);
    if (!full) {
        eng::Log::Warning("Перекраска не загружена: " + file.string() + ": " + full.error());
        return nullptr;
    }
    // The full picture goes as soon as its preview is made.
    return ResizeTexture(*full.value(), kPreviewSize, kPreviewSize);
}

void RepaintsManager::LoadSingleTexture(const fs::path& file) {
    const std::string name = LiveryName(file);
    auto texture = LoadTexture(file);
    // An unreadable picture gets no entry, and the listing goes on with the next file.
    if (!texture) return;
    // Holds the preview for as long as its entry is listed; the icon below is handed only the
    // plain pointer.
    repaints.push_back(texture);
    if (!content) return;
    eng::World& w = world();
    eng::SceneObject* entry =
        MakeRect(w, name, content->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 120}, {0, 0});
    entry->AddComponent<eng::Image>()->color = {0.15f, 0.17f, 0.2f, 0.9f};
    auto* item = entry->AddComponent<RepaintPreviewItem>();
    // Scales the width to an icon 100 high: a 256 x 128 preview gives 256 * 100 / 128 = 200, while
    // 256 x 64 would give 400 and is cut to 220.
    const float iconWidth = std::min(220.0f, static_cast<float>(texture->width()) * 100 /
                                                 static_cast<float>(std::max(1, texture->height())));
    eng::SceneObject* icon =
        MakeRect(w, "Icon", entry->transform(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {iconWidth, 100}, {8, 0});
    item->icon = icon->AddComponent<eng::Image>();
    item->icon->texture = texture.get();
    item->icon->raycastTarget = false;
    // The icon ends at 8 + 220 = 228 at most, so the text starts at 240. The width is the row's
    // less 360: those 240 on the left and 120 on the right for the 100 wide button and its margin
    // of 10.
    eng::SceneObject* label =
        MakeRect(w, "Label", entry->transform(), {0, 0}, {1, 1}, {0, 0.5f}, {-360, 0}, {240, 0});
    item->label = label->AddComponent<eng::Text>();
    item->label->text = name;
    item->label->fontSize = 20;
    item->label->alignment = eng::TextAnchor::MiddleLeft;
    item->label->raycastTarget = false;
    LocalizedFont::ApplyTo(*item->label);
    eng::SceneObject* del =
        MakeRect(w, "Delete", entry->transform(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {100, 40}, {-10, 0});
    del->AddComponent<eng::Image>()->color = {0.55f, 0.12f, 0.12f, 0.95f};
    auto* button = del->AddComponent<eng::Button>();
    // The raw pointer is good for as long as the button is, since the button sits below the entry
    // that owns the item.
    button->onClick.AddListener([item] { item->DeleteRepaint(); });
    eng::SceneObject* cross =
        MakeRect(w, "Label", del->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* x = cross->AddComponent<eng::Text>();
    x->text = "✕";
    x->fontSize = 20;
    x->alignment = eng::TextAnchor::MiddleCenter;
    x->raycastTarget = false;
    item->manager = this;
    previewItems.emplace_back(item);
}

std::shared_ptr<eng::Texture2D> RepaintsManager::ResizeTexture(const eng::Texture2D& source, int maxWidth,
                                                               int maxHeight) {
    const int w = std::max(1, source.width()), h = std::max(1, source.height());
    // The smaller ratio wins so both sides fit, and the 1.0 prevents enlarging: 2048 x 1024 into
    // 256 x 256 gives min(0.125, 0.25, 1) = 0.125, thus 256 x 128.
    const double scale =
        std::min({static_cast<double>(maxWidth) / w, static_cast<double>(maxHeight) / h, 1.0});
    // A very flat picture could round to nothing: 2000 x 2 scales by 0.128, its height becomes
    // 0.256 and rounds to 0, and is raised to 1.
    const int nw = std::max(1, RoundHalfEven(w * scale)), nh = std::max(1, RoundHalfEven(h * scale));
    auto out = std::make_shared<eng::Texture2D>(nw, nh, source.format(), false);
    out->name = source.name;
    std::vector<eng::Color32> px(static_cast<std::size_t>(nw) * nh);
    // Each new pixel samples the source at its own centre.
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            px[static_cast<std::size_t>(y) * nw + x] = eng::Color32::From(
                source.GetPixelBilinear((static_cast<float>(x) + 0.5f) / static_cast<float>(nw),
                                        (static_cast<float>(y) + 0.5f) / static_cast<float>(nh)));
    out->SetPixels32(px);
    out->Apply(false);
    return out;
}

void RepaintsManager::DeleteRepaint(std::string repaintName) {
    // Both parts of the path are tested before anything is stored, so a refused name leaves an
    // earlier question as it was.
    if (!PlainName(repaintName) || !PlainName(selectedTroll)) return;
    // The full path is fixed when the question is asked, so choosing another model before
    // answering does not change which file goes.
    toDeleteRepaintPath = (LiveryRoot(filesPath) / selectedTroll / (repaintName + ".png")).string();
    if (deleteWarn) deleteWarn->SetActive(true);
    if (deleteWarnText) {
        deleteWarnText->text = Localized(keys::kDeleteLiveryQuestion) + repaintName + "?";
        LocalizedFont::ApplyTo(*deleteWarnText);
    }
}

void RepaintsManager::AcceptDelete(bool value) {
    if (value && !toDeleteRepaintPath.empty()) {
        std::error_code ec;
        // A file that is already gone is no error for this overload: it returns false with ec
        // clear, and the reload below shows the true list.
        fs::remove(toDeleteRepaintPath, ec);
        if (ec) eng::Log::Error("Не удалось удалить перекраску " + toDeleteRepaintPath + ": " + ec.message());
        if (deleteWarn) deleteWarn->SetActive(false);
        ReloadRepaintsList(selectedTroll);
    } else if (deleteWarn) {
        deleteWarn->SetActive(false);
    }
    // Cleared after either answer, so a second "yes" without a new question finds an empty path
    // and deletes nothing.
    toDeleteRepaintPath.clear();
}

void RepaintsManager::OpenFolder() {
    // Without a usable model name, an empty one included, the livery root is shown instead.
    const fs::path folder =
        PlainName(selectedTroll) ? LiveryRoot(filesPath) / selectedTroll : LiveryRoot(filesPath);
    std::error_code ec;
    // Makes the folder when the model has no liveries yet, so there is something to open.
    fs::create_directories(folder, ec);
    if (!eng::io::OpenInDesktop(folder.string()))
        eng::Log::Warning("Не удалось открыть папку " + folder.string());
}

void RepaintsManager::ExportRepaints() {
    const fs::path archive = ExportPath();
    const fs::path source = LiveryRoot(filesPath);
    eng::Log::Info("Экспорт перекрасок начался");
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        eng::Log::Error("Папка перекрасок не найдена: " + source.string());
        return;
    }
    eng::io::ZipWriter writer;
    // Every file below the livery root, named from the data folder ("Repaints/ZiU/x.png"); the
    // unpacker's private folders are not the player's.
    for (auto it = fs::recursive_directory_iterator(source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), source, ec);
        // rfind with position 0 matches only at the very start of the first path part, so a folder
        // such as "a.unpacking-1" is still exported.
        if (!rel.empty() && rel.begin()->string().rfind(".unpacking-", 0) == 0) {
            // Skipping the entry alone is not enough: without this the walk would still go down
            // into the folder and add its files.
            it.disable_recursion_pending();
            continue;
        }
        // A separate code, so an entry whose type cannot be read is passed over, whereas an error
        // in ec ends the walk.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        writer.AddFile((fs::path(std::string(kLiveryRootName)) / rel).generic_string(), it->path());
    }
    // A walk that broke off writes no archive at all, rather than one lacking some liveries.
    if (ec) {
        eng::Log::Error("Ошибка при экспорте перекрасок: " + ec.message());
        return;
    }
    fs::create_directories(archive.parent_path(), ec);
    if (auto written = writer.WriteTo(archive); !written) {
        eng::Log::Error("Ошибка при экспорте перекрасок: " + written.error());
        return;
    }
    eng::Log::Info("Экспорт перекрасок завершён: " + archive.string());
}

void RepaintsManager::Status(const std::string& text, bool failed, float bar) {
    if (downloadProgressText) downloadProgressText->text = text;
    if (downloadProgressSlider) {
        downloadProgressSlider->SetValueWithoutNotify(bar);
        // The colour is set on each call, so the first status of a new attempt turns a bar left
        // red by a failure green again.
        if (auto* g = downloadProgressSlider->fillRect
                          ? downloadProgressSlider->fillRect->GetComponent<eng::Image>()
                          : nullptr)
            g->color = failed ? kRed : kGreen;
    }
}

float RepaintsManager::progress() const {
    return downloadProgressSlider ? downloadProgressSlider->value() : 0.0f;
}

void RepaintsManager::DownloadRepaints() {
    // Idle, Done and Failed let a new download start. A second one alongside the first would
    // replace its transfer_ and write to the same archive.
    if (state_ == DownloadState::Checking || state_ == DownloadState::Downloading ||
        state_ == DownloadState::Unpacking)
        return;
    if (downloadButton) downloadButton->interactable = false;
    Status(Localized(keys::kDownloading), false, 0);
    StartTask(DownloadAndExtractZip(PackUrl(), filesPath));
}

// Both parameters are copies kept in the task's frame, as they are used long after
// DownloadRepaints has returned.
eng::Task RepaintsManager::DownloadAndExtractZip(std::string uri, fs::path path) {
    // Leaves the bar where it stood and only turns it red. Capturing by reference works because
    // the lambda lives in the same task frame as what it uses.
    auto fail = [&](const std::string& shown) {
        state_ = DownloadState::Failed;
        Status(shown, true, progress());
        if (downloadButton) downloadButton->interactable = true;
    };
    if (!eng::io::HttpDownload::IsHttps(uri)) {
        const std::string why = "only https:// addresses are fetched, not " + uri;
        eng::Log::Error("Ошибка скачивания: " + why);
        fail(Localized(keys::kDownloadError) + why);
        co_return;
    }
    // First whether the server can be reached at all, without waiting in the frame.
    state_ = DownloadState::Checking;
    // The probe names no target file and may take 20 seconds in all, 10 of them to connect.
    eng::io::HttpRequest probe;
    probe.url = uri;
    probe.connectSeconds = 10;
    probe.stallSeconds = stallSeconds;
    probe.totalSeconds = 20;
    probe.caFile = trustedCertificates;
    transfer_ = eng::io::HttpDownload::Start(probe);
    while (!transfer_->finished()) co_await eng::NextFrame{};
    if (transfer_->state() != eng::io::HttpDownload::State::Done) {
        // Both answers are copied out before reset destroys the transfer they come from.
        const bool unreachable = transfer_->unreachable();
        const std::string why = transfer_->error();
        transfer_.reset();
        if (unreachable) {
            eng::Log::Error("Нет связи с сервером");
            eng::Log::Info("Сервер набора перекрасок " + uri + " недоступен: " + why);
            state_ = DownloadState::Failed;
            // The player reads which server, in their language, and where its address is set.
            Status(Localized(keys::kPackServerUnreachable) + " " + eng::io::HttpDownload::HostOf(uri) + "\n" +
                       Localized(keys::kPackAddressHint),
                   true, 1);
            if (downloadButton) downloadButton->interactable = true;
        } else {
            eng::Log::Error("Ошибка скачивания: " + why);
            fail(Localized(keys::kDownloadError) + why);
        }
        co_return;
    }

    state_ = DownloadState::Downloading;
    const fs::path archive = path / "Repaints.zip";
    // Starts from the probe's address, connect and stall limits and certificate file; only the
    // target, the size limit and the total time differ.
    eng::io::HttpRequest request = probe;
    request.target = archive;
    // Shifting by 20 turns megabytes into bytes: 512 becomes 536870912. The max keeps a zero or
    // negative setting at 1 MB, since a negative number cast to unsigned would become a huge
    // limit.
    request.maxBytes = static_cast<std::uint64_t>(std::max(1, maxDownloadMegabytes)) << 20;
    request.totalSeconds = 900;
    transfer_ = eng::io::HttpDownload::Start(request);
    Status(Localized(keys::kDownloading), false, 0.03f);
    while (!transfer_->finished()) {
        const std::int64_t total = transfer_->total();
        // Until a size is known the bar stays at 0.03. After that half the bytes give 0.03 + 0.47
        // * 0.5 = 0.265, and all of them 0.5, where unpacking takes over.
        if (total > 0) {
            const double share =
                std::min(1.0, static_cast<double>(transfer_->received()) / static_cast<double>(total));
            Status(Localized(keys::kDownloading), false, 0.03f + 0.47f * static_cast<float>(share));
        }
        co_await eng::NextFrame{};
    }
    if (transfer_->state() != eng::io::HttpDownload::State::Done) {
        const std::string why = transfer_->error();
        transfer_.reset();
        eng::Log::Error("Ошибка скачивания: " + why);
        fail(Localized(keys::kDownloadError) + why);
        co_return;
    }
    transfer_.reset();

    state_ = DownloadState::Unpacking;
    Status(Localized(keys::kUnpacking), false, 0.5f);
    // All flags and counters are reset before the thread starts; a cancel left over from an
    // earlier StopDownload would otherwise still be set for this run.
    cancelUnpack_ = false;
    unpackDone_ = 0;
    unpackTotal_ = 0;
    unpackFinished_ = false;
    // The paths are copied into the thread, but the members are reached through this, so the
    // object must not go before the join.
    unpacker_ = std::thread([this, archive, path] {
        LiveryUnpackOptions options;
        options.cancel = &cancelUnpack_;
        // Called on the worker thread, so it only stores into atomics; the text and the bar are
        // changed by the frame loop below.
        options.progress = [this](std::size_t done, std::size_t total) {
            unpackTotal_ = total;
            unpackDone_ = done;
        };
        unpackResult_ = UnpackLiveryArchive(archive, path, options);
        // Must come last: unpackResult_ is a plain member, and the frame side reads it only after
        // seeing this flag and joining.
        unpackFinished_ = true;
    });
    while (!unpackFinished_) {
        // Zero means no progress reported yet, and the test below avoids dividing by it. With 30
        // of 120 liveries done the bar stands at 0.5 + 0.5 * 0.25 = 0.625.
        const std::size_t total = unpackTotal_.load();
        if (total > 0)
            Status(Localized(keys::kUnpacking), false,
                   0.5f + 0.5f * static_cast<float>(unpackDone_.load()) / static_cast<float>(total));
        co_await eng::NextFrame{};
    }
    // The thread has nothing left to do but return, so this hardly waits. A std::thread still
    // joinable when it is assigned or destroyed ends the program.
    unpacker_.join();
    std::error_code ec;
    // Comes before the result is checked, so the archive is removed after a failed unpacking too.
    fs::remove(archive, ec);
    if (!unpackResult_.ok) {
        eng::Log::Error("Ошибка при распаковке: " + unpackResult_.error);
        state_ = DownloadState::Failed;
        Status(Localized(keys::kUnpackError) + ": " + unpackResult_.error, true, 0.5f);
        co_return;
    }
    state_ = DownloadState::Done;
    Status(Localized(keys::kLiveriesInstalled), false, 1);
    // The pack may have brought liveries for the model on screen.
    if (!selectedTroll.empty()) ReloadRepaintsList(selectedTroll);
}

void RepaintsManager::StopDownload() {
    if (transfer_) transfer_->Cancel();
    transfer_.reset();  // waits for the worker
    // Raised before the join; the other way round the join would wait with the unpacker never told
    // to stop.
    cancelUnpack_ = true;
    // Joining a thread that was never started or is already joined throws, hence the test. This
    // also lets the method run twice, from OnDisable and then OnDestroy.
    if (unpacker_.joinable()) unpacker_.join();
    // Done and Failed are kept, so leaving the screen does not wipe the outcome of a finished
    // download.
    if (state_ == DownloadState::Checking || state_ == DownloadState::Downloading ||
        state_ == DownloadState::Unpacking) {
        state_ = DownloadState::Idle;
        if (downloadButton) downloadButton->interactable = true;
    }
}

void RepaintsManager::OnDisable() {
    // Leaving the screen ends a download (its task ends with the object too).
    StopDownload();
}

void RepaintsManager::OnDestroy() {
    StopDownload();
}

}  // namespace game
