/*
 * Shows one vehicle model at a time while a camera circles it, with a label, a speed slider and a
 * list of liveries to try on. Spawn is the centre: Start and Switch both end in it, and it
 * replaces the model, writes the label and has ReloadRepaintsList rebuild the dropdown for the new
 * vehicle. The dropdown's entries and `textures` are built together, as ApplyRepaint finds a
 * picture by the chosen position. Update moves the camera each frame and relies on the size Spawn
 * stored.
 */
#include "game/liveries/Depo.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/Repaints.h"
#include "game/localization/LocalizationManager.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {

std::string Localized(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

std::string Number(float v) {
    char b[32];
    // %g drops needless zeros: 60.0 prints as "60" and 62.5 as "62.5".
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
}

}  // namespace

void Depo::Start() {
    trollIndex = 0;
    StartTask(CloseLoadingAnimLater());
    if (eng::Slider* s = speedSlider.get())
        sliderListener_ = s->onValueChanged.AddListener([this](float v) { UpdateSpeed(v); });
    if (eng::Dropdown* d = repaintsDropdown.get())
        dropdownListener_ = d->onValueChanged.AddListener([this](int i) { ApplyRepaint(i); });
    // This has to precede Spawn, which lists the liveries under `filesPath`. If the lookup throws,
    // nothing is assigned, and an empty path leaves just the standard entry.
    try {
        filesPath = LiveryRoot(eng::Paths::DataDir()).string();
    } catch (const std::exception& e) {
        eng::Log::Error(e.what());
    }
    Spawn();
}

void Depo::OnDestroy() {
    // The listeners capture `this`, so they must go before the slider or dropdown can call into a
    // destroyed object.
    if (eng::Slider* s = speedSlider.get()) s->onValueChanged.RemoveListener(sliderListener_);
    if (eng::Dropdown* d = repaintsDropdown.get()) d->onValueChanged.RemoveListener(dropdownListener_);
}

eng::Task Depo::CloseLoadingAnimLater() {
    co_await eng::WaitSeconds{3};
    CloseLoadingAnim();
}

void Depo::CloseLoadingAnim() {
    if (eng::SceneObject* o = loadingAnim.get()) o->SetActive(false);
}

void Depo::Spawn() {
    // The old model and its pictures are dropped before anything can fail, so a missing template
    // leaves no vehicle, not the previous one.
    if (eng::SceneObject* old = spawnedTroll.get()) world().Destroy(old);
    spawnedTroll = nullptr;
    trolleybus = nullptr;
    textures.clear();
    if (trollDepoInfo.empty()) return;
    // The index needs no check here: Start sets it to 0 and Switch wraps it into the list.
    const TrollDepoInfo& row = trollDepoInfo[static_cast<size_t>(trollIndex)];
    eng::Result<const eng::Template*> t = eng::Templates::Get(row.trollTemplate);
    if (!t) {
        eng::Log::Error("depot: no vehicle template \"" + row.trollTemplate + "\" (" + t.error() + ")");
    } else if (eng::SceneObject* o =
                   eng::Instantiate(*t.value(), nullptr, row.offset, eng::Quaternion::identity())) {
        // CurrentRow looks the liveries up by the name of the object that carries the Trolleybus;
        // when that is the root, it is the name given here.
        o->SetName(row.trollTemplate);
        spawnedTroll = o;
        Trolleybus* tb = o->GetComponent<Trolleybus>();
        if (!tb) tb = o->GetComponentInChildren<Trolleybus>();
        trolleybus = tb;
    }
    if (eng::Text* label = text.get()) {
        label->text = "(" + std::to_string(trollIndex + 1) + "/" + std::to_string(trollDepoInfo.size()) +
                      ")\n" + Localized("модель") + ": " + row.trollName + "\n" + Localized("максскорость") +
                      ": " + Number(row.maxSpeed) + " " + Localized("кмч") + "\n" +
                      Localized("автономныйход") + ": " + Localized(row.AX);
    }
    // Runs after `trolleybus` is set, because the row of liveries is found through it; without a
    // vehicle only the standard entry remains.
    ReloadRepaintsList();
    currentSize = row.size;
}

void Depo::Switch(int step) {
    const int n = static_cast<int>(trollDepoInfo.size());
    if (n == 0) return;
    // With 5 vehicles, a step of -1 from 0 leaves -1, corrected to 4; a step of +1 from 4 gives 0.
    trollIndex = (trollIndex + step) % n;  // the remainder keeps the dividend's sign
    if (trollIndex < 0) trollIndex += n;
    Spawn();
}

void Depo::UpdateSpeed(float value) {
    // The fraction is cut off first, so the speed moves in tens: 2.7 becomes 20.
    rotationSpeed = 10.0f * std::trunc(value);
}

void Depo::OnOffMusic() {
    eng::AudioSource* m = music.get();
    if (!m) return;
    if (m->isPlaying() && !m->isPaused())
        m->Pause();
    else if (m->isPaused())
        m->UnPause();
    else
        m->Play();
}

const RepaintProperties* Depo::CurrentRow() const {
    const Repaints* r = repaints.get();
    const Trolleybus* t = trolleybus.get();
    if (!r || !t) return nullptr;
    return r->RowFor(t->gameObject().name());
}

void Depo::ReloadRepaintsList() {
    textures.clear();
    // Entry 0 is the vehicle's own look and has no picture, so entry i belongs to textures[i - 1].
    std::vector<std::string> options{Localized("стандарт")};
    if (const RepaintProperties* row = CurrentRow(); row && row->canBeRepainted && !filesPath.empty()) {
        for (const std::filesystem::path& file :
             ListLiveryFiles(std::filesystem::path(filesPath) / row->folderName)) {
            // A picture that does not load is not offered: options and pictures stay in step.
            if (auto tex = TrollRepaints::LoadTexture(file)) {
                textures.push_back(std::move(tex));
                options.push_back(LiveryName(file));
            }
        }
    }
    if (eng::Dropdown* d = repaintsDropdown.get()) {
        d->ClearOptions();
        d->AddOptions(options);
        // Set silently, so that rebuilding the list does not call ApplyRepaint through the
        // listener.
        d->SetValueWithoutNotify(0);
        d->RefreshShownValue();
    }
}

const std::vector<std::string>& Depo::repaintOptions() const {
    // The function returns a reference, so the empty list must outlive the call.
    static const std::vector<std::string> none;
    const eng::Dropdown* d = repaintsDropdown.get();
    return d ? d->options : none;
}

void Depo::ApplyRepaint(int index) {
    // Index 1 takes textures[0]; 0 and anything past the last picture fall back to the vehicle's
    // own look.
    Trolleybus* t = trolleybus.get();
    if (!t) return;
    // Shown only: no livery name is kept and nothing is counted.
    if (index <= 0 || index > static_cast<int>(textures.size()))
        t->trollRepaints.ApplyOwnLook();
    else
        t->trollRepaints.ApplyLivery(textures[static_cast<size_t>(index - 1)]);
}

void Depo::Update() {
    eng::SceneObject* cam = cameraTransform.get();
    eng::SceneObject* pivot = cameraPivot.get();
    if (!cam || !pivot) return;
    const eng::Vector3 centre = transform().position();
    dist = eng::Vector3::Distance(centre, cam->transform().position());
    // The turn slows with distance: a rotationSpeed of 20 gives 4 at distance 5 and 2 at distance
    // 10. Very near the centre it is 0, which avoids dividing by almost nothing.
    speed = dist > 0.001f ? rotationSpeed / dist : 0;
    pivot->transform().Rotate(eng::Vector3::up(), speed * world().time().deltaTime);

    const eng::Vector3 origin = pivot->transform().position();
    eng::Vector3 dir = pivot->transform().forward();
    dir = dir.magnitude() < 0.00001f ? eng::Vector3{} : dir.normalized();
    // The camera sits where the pivot's forward ray meets `targetCollider`, so its path follows
    // that collider's shape. Other colliders on the ray are ignored, and on a miss this step
    // leaves the camera where it is.
    for (const eng::RaycastHit& hit : eng::Physics::RaycastAll(origin, dir, rayLength)) {
        if (hit.collider && hit.collider == targetCollider.get()) {
            cam->transform().SetPosition(hit.point);
            break;
        }
    }
    // Aim at the near side of the model's footprint, level with the camera.
    const eng::Vector3 c = cam->transform().position();
    // Height is left out, so the direction is purely horizontal. For a model 12 long in z and a
    // camera straight along +z, d is (0, 0, 1) and the aim lies 6 beyond the centre, towards the
    // camera.
    eng::Vector3 d{c.x - centre.x, 0, c.z - centre.z};
    d = d.magnitude() < 0.00001f ? eng::Vector3{} : d.normalized();
    cam->transform().LookAt(
        eng::Vector3{centre.x + currentSize.x * 0.5f * d.x, c.y, centre.z + currentSize.z * 0.5f * d.z});
}

}  // namespace game
