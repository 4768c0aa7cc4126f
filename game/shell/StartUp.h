#pragma once
// The start scene: `FirstStart` prepares the data folder on every start; `StartupManager` plays the
// intro (skipped by any key, button or tap) and then shows the start screen, or, when the game was
// started to open a livery file (`trolleysim MyLivery.kvrlrepaint`, or the file manager's "open
// with"), imports it instead and shows how that went.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace eng {
class Camera;
class VideoPlayer;
}  // namespace eng

namespace game {

// The file the game was started to open ("" for a normal start); the app sets it from the command
// line before the first scene.
void SetLaunchFile(std::filesystem::path file);
const std::filesystem::path& LaunchFile();

// What the last import did, for the state dump and the start screen.
struct ImportReport {
    bool attempted = false;
    bool ok = false;
    std::string file;
    std::string error;
    std::vector<std::string> installed, skipped;
};
const ImportReport& LastImport();

class FirstStart : public eng::Component {
public:
    // The save folders of the maps.
    static constexpr const char* kSaveFolders[] = {"NSK", "StarGorod"};

    void Start() override;

    // Each step runs on its own: a folder that cannot be made is logged and the others still are.
    static void CheckRepaintsFolders();
    // Copies the liveries the game ships (content/liveries/<model>/repaints) into the player's livery
    // folders, once: never over a file of the player's, and a livery the player deletes later stays
    // deleted. False (logged) when a copy failed; the next start tries again.
    static bool InstallShippedLiveries();
    static constexpr const char* kShippedLiveriesKey = "ShippedRepaintsInstalled";
    static void CheskSavesFolders();
    static void GetResolution();

    template <class V>
    void Reflect(V&) {}
};

class StartupManager : public eng::Component {
public:
    eng::Ref<eng::SceneObject> introObject;          // the start screen, shown when the intro ends
    eng::Ref<eng::SceneObject> importMessageObject;  // the import's result, with a text below it
    eng::Ref<eng::Camera> camera;                    // the video player goes on its object
    eng::Ref<eng::VideoPlayer> player;               // made when the intro starts
    std::string clip = "video/intro.ogv";

    void Start() override;
    void Update() override;
    void StartShowIntro();
    void OnVideoFinished();
    void Skip();
    // Unpacks a livery file into the data folder; false (logged) when it is refused.
    bool TryImportAddon(const std::filesystem::path& filePath);
    void ShowImportMessage(bool success);

    // Livery files the game opens: its own ending and the one its export writes.
    static bool IsLiveryFileName(const std::filesystem::path& file);

    template <class V>
    void Reflect(V& v) {
        v("introObject", introObject);
        v("importMessageObject", importMessageObject);
        v("camera", camera);
        v("clip", clip);
    }
};

}  // namespace game
