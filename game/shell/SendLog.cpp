/*
 * Copies the log from the data folder to the user's download folder and registers the log
 * components. Start works out both paths, keeps them as strings and shows the destination;
 * SendLogFile relies on those strings, so Start has to run before the button is used.
 */
#include "game/shell/SendLog.h"

#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/scene/registry.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/shell/Logging.h"

namespace fs = std::filesystem;

namespace game {

void SendLog::Start() {
    if (text) LocalizedFont::ApplyTo(*text);
    logFilePath = (eng::Paths::DataDir() / "KVR.log").string();
    // The desktop's own download folder, not a guess relative to the data folder.
    outputPath = eng::Paths::DownloadDir().lexically_normal().string();
    // The label is optional, but the two paths above are set without it too, since the export
    // needs them.
    if (text)
        text->text = LocalizationManager::Instance().GetLocalizedValue(keys::kLogExport) + ": " + outputPath;
}

void SendLog::SendLogFile() {
    const fs::path target = fs::path(outputPath) / "KVR.log";
    std::error_code ec;
    // An existing folder is no error here, so the copy is skipped just for a real failure, and
    // `ec` carries whichever step failed to the one check below.
    fs::create_directories(outputPath, ec);
    // Without overwrite_existing a second export would fail on the file the first one left.
    if (!ec) fs::copy_file(logFilePath, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        eng::Log::Error("Не удалось экспортировать журнал KVR.log по пути: " + target.string() + " (" +
                        ec.message() + ")");
        return;
    }
    eng::Log::Info("Журнал KVR.log был экспортирован по пути: " + target.string());
}

namespace {
void RegisterLogModule() {
    eng::ComponentRegistry::Register<Logging>("Logging");
    eng::ComponentRegistry::Register<SendLog>("SendLog");
    eng::UiMethods::Register<SendLog>("SendLog", "SendLogFile", &SendLog::SendLogFile);
}
}  // namespace

void RegisterLogComponents() {
    eng::ComponentRegistry::AddModule(&RegisterLogModule);
}

}  // namespace game
