/*
 * Prepares the data folder and then either imports the livery file the game was launched with or
 * plays the intro. The launch file and the last import's report are process-wide, so they survive
 * scene changes: StartupManager::Start empties the first, and an import attempt rewrites the
 * second. FirstStart runs its steps in a fixed order from Start. StartupManager goes from Start
 * either to ShowImportMessage or to StartShowIntro, whose video ends in Skip, whether by a key, a
 * bound button or its own end.
 */
#include "game/shell/StartUp.h"

#include <system_error>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/text.h"
#include "engine/video/video_player.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/LiveryUnpacker.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"

namespace fs = std::filesystem;

namespace game {
namespace {

// A function-local static is built on first use, so the app can set the file early without
// depending on the initialisation order of globals.
fs::path& LaunchFileSlot() {
    static fs::path file;
    return file;
}

ImportReport& LastImportSlot() {
    static ImportReport report;
    return report;
}

// Logs a failed creation and returns, so the callers' loops go on to the next folder. An existing
// folder is left alone without a log line.
void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        eng::Log::Error("Не удалось создать папку " + folder.string() + ": " + ec.message());
}

bool EndsWith(const std::string& s, std::string_view end) {
    // The size test must come first: the sizes are unsigned, so for "a.txt" (5) and ".kvrlrepaint"
    // (12) the subtraction would wrap to a huge offset.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void SetLaunchFile(fs::path file) {
    LaunchFileSlot() = std::move(file);
}

const fs::path& LaunchFile() {
    return LaunchFileSlot();
}

const ImportReport& LastImport() {
    return LastImportSlot();
}

// ---------------------------------------------------------------- FirstStart

void FirstStart::Start() {
    // The folders come before the liveries because copying a file does not create its parent
    // folder.
    CheckRepaintsFolders();
    InstallShippedLiveries();
    CheskSavesFolders();
    GetResolution();
}

void FirstStart::CheckRepaintsFolders() {
    const fs::path root = LiveryRoot(eng::Paths::DataDir());
    MakeFolder(root);
    for (std::string_view model : LiveryModelFolders()) MakeFolder(root / model);
}

bool FirstStart::InstallShippedLiveries() {
    if (FilePrefs::GetInt(kShippedLiveriesKey, 0) != 0) return true;  // once: a livery deleted stays deleted
    const fs::path root = LiveryRoot(eng::Paths::DataDir());
    bool ok = true;
    int copied = 0;
    for (std::string_view model : LiveryModelFolders()) {
        const fs::path from = eng::Paths::ContentDir() / "liveries" / std::string(model) / "repaints";
        for (const fs::path& file : ListLiveryFiles(from)) {
            const fs::path to = root / std::string(model) / file.filename();
            std::error_code ec;
            // A file already there counts as in place and leaves `ok` true. That makes a retry
            // cheap: if one of five copies fails, the next start skips the four present and copies
            // just the missing one.
            if (fs::exists(to, ec)) continue;  // the player's own file of that name is kept
            // Through a temporary name, so a crash never leaves half a picture among the liveries.
            const fs::path part = to.string() + ".part";
            // Overwriting lets a ".part" file left by an interrupted run be replaced instead of
            // blocking this copy.
            fs::copy_file(file, part, fs::copy_options::overwrite_existing, ec);
            // The temporary file sits in the target folder, so this is a rename within one folder
            // and not a second copy.
            if (!ec) fs::rename(part, to, ec);
            if (ec) {
                // A separate code for the clean-up keeps the original error in `ec` for the log
                // line.
                std::error_code ignored;
                fs::remove(part, ignored);
                eng::Log::Error("Не удалось скопировать раскраску " + file.string() + ": " + ec.message());
                ok = false;
                continue;
            }
            ++copied;
        }
    }
    // Marked only when every livery is in place, so a failed copy is tried again next start.
    if (ok) FilePrefs::SetInt(kShippedLiveriesKey, 1);
    // Counts the successful copies, so it is logged even when others failed.
    if (copied > 0) eng::Log::Info("Установлено раскрасок из игры: " + std::to_string(copied));
    return ok;
}

void FirstStart::CheskSavesFolders() {
    const fs::path saves = eng::Paths::DataDir() / "Saves";
    MakeFolder(saves);
    for (const char* map : kSaveFolders) MakeFolder(saves / map);
}

void FirstStart::GetResolution() {
    const eng::Resolution native = eng::Screen::currentResolution();
    // A display that reports no size must not leave 0 x 0 for the graphics menu to divide by.
    if (native.width <= 0 || native.height <= 0) {
        eng::Log::Warning("Размер экрана неизвестен; сохранённый размер оставлен как есть");
        return;
    }
    FilePrefs::SetInt("OriginalWidth", native.width);
    FilePrefs::SetInt("OriginalHeight", native.height);
}

// ---------------------------------------------------------------- StartupManager

bool StartupManager::IsLiveryFileName(const fs::path& file) {
    const std::string name = file.filename().string();
    return EndsWith(name, ".kvrlrepaint") || EndsWith(name, ".kvrrepaint");
}

void StartupManager::Start() {
    // Both boxes start hidden, whatever the scene file says; the path taken below brings up its
    // own.
    if (introObject) introObject->SetActive(false);
    if (importMessageObject) importMessageObject->SetActive(false);
    const fs::path& file = LaunchFile();
    if (file.empty()) {
        StartShowIntro();
        return;
    }
    // Started to open a file: import it, no intro. The file is taken once: a later visit of the start
    // scene plays the intro.
    const fs::path opened = file;
    // `file` refers to the slot emptied here, which is why the path was copied into `opened`
    // first.
    SetLaunchFile({});
    bool ok = false;
    if (IsLiveryFileName(opened)) {
        ok = TryImportAddon(opened);
    } else {
        eng::Log::Error("Не удалось импортировать файл или неподдерживаемый тип: " + opened.string());
        ImportReport& r = LastImportSlot();
        // Resetting the whole report drops the installed and skipped lists of an earlier attempt;
        // `ok` stays false.
        r = {};
        r.attempted = true;
        r.file = opened.string();
        r.error = "unsupported file type";
    }
    ShowImportMessage(ok);
}

bool StartupManager::TryImportAddon(const fs::path& filePath) {
    LiveryUnpackResult result = UnpackLiveryArchive(filePath, eng::Paths::DataDir());
    ImportReport& r = LastImportSlot();
    r = {};
    r.attempted = true;
    r.ok = result.ok;
    r.file = filePath.string();
    r.error = result.error;
    r.installed = result.installed;
    r.skipped = result.skipped;
    if (result.ok) {
        eng::Log::Info("Перекраски установлены!");
        return true;
    }
    eng::Log::Error("Не удалось установить перекраски: " + result.error);
    return false;
}

void StartupManager::ShowImportMessage(bool success) {
    eng::SceneObject* box = importMessageObject.get();
    if (!box) return;
    box->SetActive(true);
    // The texts are the language table's; the Russian ones are the messages the log also knows.
    if (eng::Text* t = box->GetComponentInChildren<eng::Text>(true))
        t->text = LocalizationManager::Instance().GetLocalizedValue(success ? keys::kLiveriesInstalled
                                                                            : keys::kLiveriesNotInstalled);
}

void StartupManager::StartShowIntro() {
    eng::Screen::SetCursorVisible(false);
    // Without a camera the player goes on this component's own object.
    eng::SceneObject* holder = camera ? &camera->gameObject() : &gameObject();
    auto* p = holder->AddComponent<eng::VideoPlayer>();
    p->clip = clip;
    // The player may sit on the camera's object and outlive this component, so the callback holds
    // a Ref and checks it when called instead of capturing `this`.
    eng::Ref<StartupManager> self(this);
    p->loopPointReached = [self] {
        if (StartupManager* s = self.get()) s->OnVideoFinished();
    };
    // Stored before Play, so that Skip can find the player as soon as the video runs.
    player = eng::Ref<eng::VideoPlayer>(p);
    p->Play();
}

void StartupManager::Update() {
    // The playing test keeps later key presses on the start screen from running Skip again. After
    // an import there is no player and the line does nothing.
    if (player && player->isPlaying() && eng::Input::anyKeyDown()) Skip();
}

void StartupManager::OnVideoFinished() {
    Skip();
}

// The common way out of the intro. StartShowIntro hid the cursor, so a new way of ending the intro
// has to come through here or the start screen is left without one.
void StartupManager::Skip() {
    if (eng::VideoPlayer* p = player.get()) p->Stop();
    eng::Screen::SetCursorVisible(true);
    if (introObject) introObject->SetActive(true);
}

}  // namespace game
