/*
 * Builds the livery list for the driven vehicle and applies the chosen picture to it.
 * RepaintsOpener activates the window and then calls ReloadList, which finds the vehicle's row by
 * name, loads its pictures and builds one clickable entry per option. A click goes through Choose
 * to ApplyRepaint, which looks the vehicle up again. The parallel lists options and textures,
 * offset by one, are shared by all these steps and are emptied together when the window closes.
 * The file also registers the livery components and their UI methods by name.
 */
#include "game/liveries/Repaints.h"

#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/cameras/Switcher.h"
#include "game/liveries/Depo.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/RepaintsManager.h"
#include "game/liveries/TreeManager.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/persistence/StatisticSystem.h"
#include "game/vehicle/SnowTroll.h"
#include "game/vehicle/Trolleybus.h"

namespace fs = std::filesystem;

namespace game {
namespace {

std::string Localized(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// Creates an object under parent with its rectangle set in full; anchors are fractions of the
// parent's size.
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

constexpr float kEntryHeight = 64;

}  // namespace

// When a switcher exists its answer is final, even if it is null; the search by activeControl runs
// only in a world without one.
Trolleybus* VehicleUnderControl(eng::World& world) {
    if (Switcher* s = world.FindObjectOfType<Switcher>()) return s->current();
    // A scene without a switcher (a test street): the one that takes the player's input.
    for (Trolleybus* t : world.FindObjectsOfType<Trolleybus>())
        if (t->activeControl) return t;
    return nullptr;
}

void Repaints::ComputeFilesPath() {
    try {
        // Assigned only when the whole expression succeeds, so after an exception filesPath keeps
        // its former value.
        filesPath = LiveryRoot(eng::Paths::DataDir()).string();
    } catch (const std::exception& e) {
        eng::Log::Error(e.what());
    }
}

void Repaints::Awake() {
    ComputeFilesPath();
    // The window starts closed.
    gameObject().SetActive(false);
}

void Repaints::OnEnable() {
    ComputeFilesPath();
}

// The first matching row wins, and null means the model has no livery settings. The pointer goes
// into repaintProperties, so it is good only until that vector changes.
const RepaintProperties* Repaints::RowFor(const std::string& trollName) const {
    for (const RepaintProperties& row : repaintProperties)
        if (row.trollName == trollName) return &row;
    return nullptr;
}

void Repaints::ReloadList() {
    if (text) {
        // The error text is set first and replaced only on success. Each early return below, and
        // an exception before that point, therefore leaves it on screen.
        text->text = Localized(keys::kLiverySystemError);
        LocalizedFont::ApplyTo(*text);
    }
    options.clear();
    textures.clear();
    selected = 0;
    ClearEntries();
    try {
        Trolleybus* vehicle = VehicleUnderControl(world());
        if (!vehicle) return;
        currentTroll = vehicle->trollRepaints.VehicleName();
        const RepaintProperties* row = RowFor(currentTroll);
        if (!row) return;
        // Added before canBeRepainted is looked at, so a model without livery support still gets
        // one entry, its own look.
        options.push_back(Localized(keys::kDefault));
        if (row->canBeRepainted) {
            const fs::path folder = fs::path(filesPath) / row->folderName;
            for (const fs::path& file : ListLiveryFiles(folder)) {
                // A broken picture is logged by the loader and left out; the others still list.
                auto texture = TrollRepaints::LoadTexture(file);
                if (!texture) continue;
                // Both lists grow together, and only after a successful load. That keeps option k
                // paired with textures[k - 1] even when a broken file is left out.
                textures.push_back(std::move(texture));
                options.push_back(LiveryName(file));
            }
            if (text) text->text = Localized(keys::kLiveryPath) + " \n" + folder.string();
        } else if (text) {
            text->text = Localized(keys::kNoLiverySupport);
        }
        // Finds the worn livery again by name, since indices can change between openings. With the
        // own look, "A" and "B" listed and "B" worn, selected becomes 2, which is textures[1]. If
        // the name is gone or no livery is shown, it stays 0.
        for (std::size_t i = 1; i < options.size(); ++i)
            if (options[i] == vehicle->trollRepaints.repaintName &&
                vehicle->trollRepaints.shownLivery() != nullptr)
                selected = static_cast<int>(i);
        BuildEntries();
    } catch (const std::exception& e) {
        eng::Log::Error(e.what());
    }
}

// Does nothing when the model has no row or no vehicle is driven. The statistic grows only when a
// livery is applied, not on a return to the own look, and it grows again if the same livery is
// chosen twice.
void Repaints::ApplyRepaint() {
    try {
        const RepaintProperties* row = RowFor(currentTroll);
        Trolleybus* vehicle = VehicleUnderControl(world());
        if (!row || !vehicle) return;
        TrollRepaints& look = vehicle->trollRepaints;
        const int index = selected;
        // Option 0 has no picture in textures. An index outside the list also falls back to the
        // own look, which keeps the access below in range.
        if (index <= 0 || index > static_cast<int>(textures.size())) {
            look.ApplyOwnLook();
            look.repaintName.clear();
            return;
        }
        look.ApplyLivery(textures[static_cast<std::size_t>(index - 1)]);
        // ReloadList compares this name with the options to mark the worn livery at the next
        // opening.
        look.repaintName = options[static_cast<std::size_t>(index)];
        StatisticSystem::SetInt("Repainted", StatisticSystem::GetInt("Repainted", 0) + 1);
    } catch (const std::exception& e) {
        eng::Log::Error(e.what());
    }
}

void Repaints::Choose(int option) {
    selected = option;
    ApplyRepaint();
}

void Repaints::OnDisable() {
    CloseWindow();
}

// Drops the lists and entries but doesn't hide the object; that is left to the caller. Calling it
// twice is harmless, as the second call finds the lists empty.
void Repaints::CloseWindow() {
    textures.clear();
    options.clear();
    ClearEntries();
}

// Empty references are left out, so positions here match option numbers only while no entry is
// missing.
std::vector<eng::SceneObject*> Repaints::entries() const {
    std::vector<eng::SceneObject*> out;
    for (auto& e : entries_)
        if (e) out.push_back(e.get());
    return out;
}

void Repaints::ClearEntries() {
    for (auto& e : entries_)
        if (e) world().Destroy(e.get());
    entries_.clear();
}

// Expects options, textures and selected to be filled already, and entries_ to be empty, because
// it only appends. Without a content object no entries are made, but the options stay usable
// through Choose.
void Repaints::BuildEntries() {
    if (!content) return;
    Trolleybus* vehicle = VehicleUnderControl(world());
    std::shared_ptr<eng::Texture> own = vehicle ? vehicle->trollRepaints.OwnTexture() : nullptr;
    eng::World& w = world();
    for (std::size_t i = 0; i < options.size(); ++i) {
        eng::SceneObject* entry = MakeRect(w, options[i], content->transform(), {0, 1}, {1, 1}, {0.5f, 1},
                                           {0, kEntryHeight}, {0, 0});
        auto* bg = entry->AddComponent<eng::Image>();
        bg->color = static_cast<int>(i) == selected ? eng::Color{0.25f, 0.45f, 0.7f, 0.95f}
                                                    : eng::Color{0.15f, 0.17f, 0.2f, 0.9f};
        auto* button = entry->AddComponent<eng::Button>();
        button->targetGraphic = bg;
        // A copy for the listener to capture by value; the loop counter is gone by the time of a
        // click.
        const int option = static_cast<int>(i);
        button->onClick.AddListener([this, option] {
            Choose(option);
            // Mark the chosen entry.
            auto list = entries();
            // Recolours the existing entries instead of rebuilding the list, so no picture is
            // loaded again. The two colours have to match those set when the entry is built.
            for (std::size_t k = 0; k < list.size(); ++k)
                if (auto* img = list[k]->GetComponent<eng::Image>())
                    img->color = static_cast<int>(k) == option ? eng::Color{0.25f, 0.45f, 0.7f, 0.95f}
                                                               : eng::Color{0.15f, 0.17f, 0.2f, 0.9f};
        });
        // The picture is 56 high in an entry of 64, leaving 4 above and below. It starts at 6 and
        // is 112 wide, so it ends at 118, 8 short of the label at 126.
        eng::SceneObject* preview =
            MakeRect(w, "Preview", entry->transform(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {112, 56}, {6, 0});
        auto* picture = preview->AddComponent<eng::Image>();
        // Keeps the picture, and likewise the label, from taking the click meant for the button
        // beneath.
        picture->raycastTarget = false;
        // get() passes on no ownership, so the textures member has to hold the pictures for as
        // long as the entries show them.
        picture->texture = i == 0 ? own.get() : textures[i - 1].get();
        // Stretched across the entry and 130 narrower than it: in an entry 400 wide the label is
        // 270 wide and runs from 126 to 396.
        eng::SceneObject* label =
            MakeRect(w, "Label", entry->transform(), {0, 0}, {1, 1}, {0, 0.5f}, {-130, 0}, {126, 0});
        label->GetComponent<eng::RectTransform>()->anchoredPosition = {126, 0};
        auto* t = label->AddComponent<eng::Text>();
        t->text = options[i];
        t->fontSize = 18;
        t->alignment = eng::TextAnchor::MiddleLeft;
        t->raycastTarget = false;
        LocalizedFont::ApplyTo(*t);
        entries_.emplace_back(entry);
    }
}

void RepaintsOpener::Update() {
    if (eng::Input::GetKeyDown(eng::Key::L)) Toggle();
}

// Closing empties the window before hiding it. Opening activates it first, because OnEnable
// refreshes filesPath and ReloadList then reads the folder from it.
void RepaintsOpener::Toggle() {
    if (!window) return;
    eng::SceneObject& o = window->gameObject();
    if (o.activeSelf()) {
        window->CloseWindow();
        o.SetActive(false);
    } else {
        o.SetActive(true);
        window->ReloadList();
    }
}

// Each string is a lookup key that the compiler can't check against its users, so renaming a class
// or method here must leave the string alone or change it wherever it is used.
void RegisterLiveryComponents() {
    eng::ComponentRegistry::Register<Repaints>("Repaints");
    eng::ComponentRegistry::Register<RepaintsOpener>("RepaintsOpener");
    eng::ComponentRegistry::Register<RepaintsManager>("RepaintsManager");
    eng::ComponentRegistry::Register<TreeManager>("TreeManager");
    eng::ComponentRegistry::Register<Tree>("Tree");
    eng::ComponentRegistry::Register<SnowTroll>("SnowTroll");
    eng::ComponentRegistry::Register<Depo>("Depo");
    eng::UiMethods::Register<Depo>("Depo", "Switch", &Depo::Switch);
    eng::UiMethods::Register<Depo>("Depo", "OnOffMusic", &Depo::OnOffMusic);
    eng::ComponentRegistry::Register<RepaintPreviewItem>("RepaintPreviewItem");
    eng::UiMethods::Register<RepaintsManager>("RepaintsManager", "ReloadRepaintsList",
                                              &RepaintsManager::ReloadRepaintsList);
    eng::UiMethods::Register<RepaintsManager>("RepaintsManager", "DownloadRepaints",
                                              &RepaintsManager::DownloadRepaints);
    eng::UiMethods::Register<RepaintsManager>("RepaintsManager", "ExportRepaints",
                                              &RepaintsManager::ExportRepaints);
    eng::UiMethods::Register<RepaintsManager>("RepaintsManager", "OpenFolder", &RepaintsManager::OpenFolder);
    eng::UiMethods::Register<RepaintsManager>("RepaintsManager", "DeleteRepaint",
                                              &RepaintsManager::DeleteRepaint);
    eng::UiMethods::Register<RepaintsManager>("RepaintsManager", "AcceptDelete",
                                              &RepaintsManager::AcceptDelete);
    eng::UiMethods::Register<RepaintPreviewItem>("RepaintPreviewItem", "DeleteRepaint",
                                                 &RepaintPreviewItem::DeleteRepaint);
    eng::UiMethods::Register<Repaints>("Repaints", "ApplyRepaint", &Repaints::ApplyRepaint);
    eng::UiMethods::Register<Repaints>("Repaints", "CloseWindow", &Repaints::CloseWindow);
    eng::UiMethods::Register<RepaintsOpener>("RepaintsOpener", "Toggle", &RepaintsOpener::Toggle);
}

}  // namespace game
