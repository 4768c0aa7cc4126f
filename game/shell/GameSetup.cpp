/*
 * Ties the game to the engine at startup: it gives component classes the names scene files use,
 * hands the registration functions of engine and game to the registry, and adds the state dump's
 * sections. SetupGame is the entry point and passes RegisterGameComponents on as one module among
 * several. The two scene functions choose where the game opens; they ask the running world's scene
 * manager, or that of a short-lived world when none runs yet.
 */
#include "game/shell/GameSetup.h"

#include "engine/anim/anim.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_event.h"
#include "game/cameras/CAL.h"
#include "game/cameras/FollowCamera.h"
#include "game/cameras/FreeCam.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/MobileCameraControl.h"
#include "game/cameras/NoCamFixer.h"
#include "game/cameras/Switcher.h"
#include "game/liveries/Repaints.h"
#include "game/localization/Registration.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/persistence/Stats.h"
#include "game/settings/CamGame.h"
#include "game/settings/QualitySettingsMenu.h"
#include "game/settings/Settings.h"
#include "game/settings/StartSettings.h"
#include "game/settings/SteerGameSettings.h"
#include "game/settings/Vegetation.h"
#include "game/shell/DebugInfo.h"
#include "game/shell/Fade.h"
#include "game/shell/Logging.h"
#include "game/shell/SceneFlow.h"
#include "game/shell/SendLog.h"
#include "game/stops/Passenger.h"
#include "game/stops/RoutesMenu.h"
#include "game/stops/Stop.h"
#include "game/stops/TrollStatistic.h"
#include "game/traffic/AXShtangiTrigger.h"
#include "game/traffic/BlinkerActivator.h"
#include "game/traffic/BrakeZone.h"
#include "game/traffic/Junction.h"
#include "game/traffic/Path.h"
#include "game/traffic/SignPlate.h"
#include "game/traffic/Spawner.h"
#include "game/traffic/TrafficLight.h"
#include "game/traffic/Tram.h"
#include "game/ui/DragHandler.h"
#include "game/ui/DrivingReadout.h"
#include "game/ui/MirrorsUI.h"
#include "game/ui/MobileControlsUI.h"
#include "game/ui/MobileUISwitcher.h"
#include "game/ui/PauseMap.h"
#include "game/ui/SpeedometerDial.h"
#include "game/ui/SteeringDrag.h"
#include "game/ui/UI_Sounds.h"
#include "game/ui/WindowsUI.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Blinkers.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/CabWheel.h"
#include "game/vehicle/Door.h"
#include "game/vehicle/Mirror.h"
#include "game/vehicle/PoleSpring.h"
#include "game/vehicle/RouteBoard.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Strelka.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/TrollVolume.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

// Each string repeats its class name and is the name a scene file refers to. Renaming a class in
// code alone leaves the files valid; changing the string does not. The template needs the complete
// type, which is why the headers above are included. A new component needs its own line here or in
// one of the modules SetupGame adds.
void RegisterGameComponents() {
    using eng::ComponentRegistry;
    ComponentRegistry::Register<Trolleybus>("Trolleybus");
    ComponentRegistry::Register<Shtanga>("Shtanga");
    ComponentRegistry::Register<TrollShtangi>("TrollShtangi");
    ComponentRegistry::Register<PoleSpring>("PoleSpring");
    ComponentRegistry::Register<Baraban>("Baraban");
    ComponentRegistry::Register<Anchor>("Anchor");
    ComponentRegistry::Register<Strelka>("Strelka");
    ComponentRegistry::Register<BotBrake>("BotBrake");
    ComponentRegistry::Register<KTG>("KTG");
    ComponentRegistry::Register<Towed>("Towed");
    ComponentRegistry::Register<TowTrigger>("TowTrigger");
    ComponentRegistry::Register<Pricep>("Pricep");
    ComponentRegistry::Register<CME>("CME");
    ComponentRegistry::Register<Waypoint>("Waypoint");
    ComponentRegistry::Register<Path>("Path");
    ComponentRegistry::Register<WaypointContainer>("WaypointContainer");
    ComponentRegistry::Register<TrafficLight>("TrafficLight");
    ComponentRegistry::Register<Junction>("Junction");
    ComponentRegistry::Register<BrakeZone>("BrakeZone");
    ComponentRegistry::Register<Battery>("Battery");
    ComponentRegistry::Register<AXShtangiTrigger>("AXShtangiTrigger");
    ComponentRegistry::Register<DrivingReadout>("DrivingReadout");
    ComponentRegistry::Register<Door>("Door");
    ComponentRegistry::Register<Blinkers>("Blinkers");
    ComponentRegistry::Register<RouteBoard>("RouteBoard");
    ComponentRegistry::Register<CabWheel>("CabWheel");
    ComponentRegistry::Register<BlinkerActivator>("BlinkerActivator");
    ComponentRegistry::Register<SignPlate>("SignPlate");
    ComponentRegistry::Register<Passenger>("Passenger");
    ComponentRegistry::Register<Stop>("Stop");
    ComponentRegistry::Register<TrollStatisticKeeper>("TrollStatisticKeeper");
    // Fade reflects no fields: it takes the animator and the image from its own object when it
    // wakes, so a scene has to put all three on one object.
    ComponentRegistry::Register<Fade>("Fade");
    ComponentRegistry::Register<TrollVolume>("TrollVolume");
    ComponentRegistry::Register<StartSettings>("StartSettings");
    ComponentRegistry::Register<CamGame>("CamGame");
    // The scene supplies only the objects to show or hide; the steering type itself comes from the
    // stored settings.
    ComponentRegistry::Register<SteerGameSettings>("SteerGameSettings");
    // Its three layers are scene fields, while the level is read from the preferences, so a map
    // cannot set it.
    ComponentRegistry::Register<Vegetation>("Vegetation");
    ComponentRegistry::Register<Switcher>("Switcher");
    ComponentRegistry::Register<InMapSpeedometers>("InMapSpeedometers");
    ComponentRegistry::Register<FollowCamera>("FollowCamera");
    ComponentRegistry::Register<CAL>("CAL");
    ComponentRegistry::Register<NoCamFixer>("NoCamFixer");
    ComponentRegistry::Register<FreeCam>("FreeCam");
    ComponentRegistry::Register<FreeCamUI>("FreeCamUI");
    ComponentRegistry::Register<MobileCameraControlUI>("MobileCameraControlUI");
    ComponentRegistry::Register<DragHandler>("DragHandler");
    ComponentRegistry::Register<SpeedometerDial>("SpeedometerDial");
    ComponentRegistry::Register<SteeringDrag>("SteeringDrag");
    ComponentRegistry::Register<MobileUISwitcher>("MobileUISwitcher");
    ComponentRegistry::Register<MobileControlsUI>("MobileControlsUI");
    // The overlay text, the switcher and the bar's fill image are not scene fields; the component
    // finds them in Start. The overlay text must therefore sit on the same object.
    ComponentRegistry::Register<DebugInfo>("DebugInfo");
    ComponentRegistry::Register<PauseMap>("PauseMap");
    ComponentRegistry::Register<Mirror>("Mirror");
    ComponentRegistry::Register<MirrorsUI>("MirrorsUI");
    ComponentRegistry::Register<WindowsUI>("WindowsUI");
    ComponentRegistry::Register<MobileWindow>("MobileWindow");
    ComponentRegistry::Register<UI_Sounds>("UI_Sounds");
    ComponentRegistry::Register<WindowButtonsSound>("WindowButtonsSound");
    // Registers a member function under a class name and a method name, so that it can be found by
    // text. Both strings have to match what the caller of the method gives, since the compiler
    // checks only the pointer.
    eng::UiMethods::Register<WindowsUI>("WindowsUI", "Close", &WindowsUI::Close);
    eng::UiMethods::Register<MobileControlsUI>("MobileControlsUI", "Tow", &MobileControlsUI::Tow);
    ComponentRegistry::Register<Settings>("Settings");
    ComponentRegistry::Register<QualitySettingsMenu>("QualitySettingsMenu");
}

// Meant to run once per process, before the first scene is loaded, because a scene file's
// components are looked up by the names registered here.
void SetupGame(const std::string& version) {
    // Set before any Logging component wakes: the run header with the version is written once per
    // file in a process, so a version given later would not appear in it. An empty string leaves
    // the log with the built-in version.
    Logging::SetGameVersion(version);
    eng::Application::SetVersion(version);
    // From here on functions are handed over, not called: the registry receives the engine's
    // modules first and the game's after them.
    eng::ComponentRegistry::AddModule(eng::RegisterPhysicsComponents);
    eng::ComponentRegistry::AddModule(eng::RegisterRenderComponents);
    eng::ComponentRegistry::AddModule(eng::RegisterAudioComponents);
    eng::ComponentRegistry::AddModule(eng::RegisterAnimComponents);
    eng::ComponentRegistry::AddModule(eng::RegisterUiComponents);
    // Covers only the components listed above. Trams, localization, logging, liveries, saves,
    // statistics, spawners and routes bring their own functions below.
    eng::ComponentRegistry::AddModule(RegisterGameComponents);
    eng::ComponentRegistry::AddModule(RegisterTramComponents);
    eng::ComponentRegistry::AddModule(RegisterLocalizationComponents);
    eng::ComponentRegistry::AddModule(RegisterLogComponents);
    // Called directly, unlike its neighbours, so its work is done at this point in the sequence.
    RegisterShellComponents();
    eng::ComponentRegistry::AddModule(RegisterLiveryComponents);
    eng::ComponentRegistry::AddModule(RegisterSaveComponents);
    eng::ComponentRegistry::AddModule(RegisterStatsComponents);
    eng::ComponentRegistry::AddModule(RegisterSpawnerComponents);
    eng::ComponentRegistry::AddModule(RegisterRouteComponents);
    // The game's sections of the dump go in first, and the engine's sound section follows.
    RegisterStateDump();
    eng::AddSoundsToStateDump();
}

std::string DefaultStartScene() {
    if (eng::World* w = eng::World::CurrentOrNull()) {
        // An index below zero means the scene is not known. The search then falls through to the
        // map scene at the end.
        if (eng::SceneManager::Of(*w).SceneIndex("Start") >= 0) return "Start";
    } else {
        // With no world running, a temporary one is made just to ask its scene manager. It is gone
        // at the end of this block, before DefaultMapScene looks for a current world and, finding
        // none, makes its own.
        eng::World probe;
        if (eng::SceneManager::Of(probe).SceneIndex("Start") >= 0) return "Start";
    }
    return DefaultMapScene();
}

// Takes the same two ways as DefaultStartScene: the current world if there is one, otherwise a
// temporary one.
std::string DefaultMapScene() {
    if (eng::World* w = eng::World::CurrentOrNull()) {
        if (eng::SceneManager::Of(*w).SceneIndex("NSK") >= 0) return "NSK";
    } else {
        eng::World probe;
        if (eng::SceneManager::Of(probe).SceneIndex("NSK") >= 0) return "NSK";
    }
    // The last resort, returned without asking whether the scene exists; a caller that loads it
    // finds that out.
    return "TestStreet";
}

}  // namespace game
