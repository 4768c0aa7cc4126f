/*
 * Puts life into the main menu through components that mostly work on their own, driven by the
 * engine's Start, Awake, OnEnable, Update and FixedUpdate. Words on screen come from the
 * localisation table through L, and the changelog remembers in FilePrefs which text was already
 * shown. The windows meet in WindowQueue: a window asks for its turn by becoming active, and the
 * queue hides and shows it while asking MenuScreens whether a screen is open. Scene files can name
 * these components only after RegisterMenuExtras has handed their registration to the engine.
 */
#include "game/shell/MenuExtras.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/anim/animator.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/desktop.h"
#include "engine/render/gpu_context.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/MenuScreens.h"

namespace game {
namespace {

const std::string& L(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

}  // namespace

// ---------------------------------------------------------------- MenuFonImages

void MenuFonImages::Start() {
    images.clear();
    for (eng::Transform* child : transform().children())
        if (auto* image = child->gameObject().GetComponent<eng::Image>()) images.emplace_back(image);
    // Pictures go from the last child to the first: with 3 images this starts at 2. With none it
    // is -1 and the slideshow task is not started.
    currentFon = static_cast<int>(images.size()) - 1;
    // The overlay's controller drives its picture's opacity through the float "alpha".
    if (eng::SceneObject* o = perehod.get()) {
        auto* a = o->GetComponent<eng::Animator>();
        eng::Ref<eng::Image> cover(o->GetComponent<eng::Image>());
        if (a && cover)
            a->BindFloat("alpha", [cover](float v) {
                // The binding holds a Ref and asks it on each call, so a cover that is gone by
                // then is simply skipped.
                if (eng::Image* i = cover.get()) i->color.a = v;
            });
    }
    if (!images.empty()) StartTask(Transitions());
}

// Both flags are written together so that the animator never keeps the previous one: Transitions
// sets exactly one of them true each time.
void MenuFonImages::SetOverlay(bool in, bool out) {
    if (eng::SceneObject* o = perehod.get())
        if (auto* a = o->GetComponent<eng::Animator>()) {
            a->SetBool("In", in);
            a->SetBool("Out", out);
        }
}

// One round waits, plays "Out" for a second, switches the current picture off, then plays "In" for
// a second. Pictures are only ever switched off here, uncovering the next index down; with 3
// images the index runs 2, 1, 0 and then -1, which Update takes as the sign to switch all of them
// on again.
eng::Task MenuFonImages::Transitions() {
    for (;;) {
        // A slider at 0 would spin: at least a second between pictures.
        const float wait = speed ? std::max(1.0f, std::trunc(speed->value())) : 10.0f;
        // The slider is read anew each round, so moving it counts from the next wait on: 7.8 waits
        // 7 seconds, 0.4 waits 1, and without a slider the wait is 10.
        co_await eng::WaitSeconds{wait};
        SetOverlay(false, true);
        co_await eng::WaitSeconds{1.0f};
        if (currentFon >= 0 && currentFon < static_cast<int>(images.size()))
            if (eng::Image* image = images[static_cast<size_t>(currentFon)].get()) image->SetEnabled(false);
        --currentFon;
        SetOverlay(true, false);
        co_await eng::WaitSeconds{1.0f};
    }
}

void MenuFonImages::Update() {
    if (speedLabel && speed) {
        char number[32];
        // %g drops trailing zeros, so 10 gives "10 " and 7.5 gives "7.5 "; the space parts the
        // number from the unit.
        std::snprintf(number, sizeof number, "%g ", speed->value());
        speedLabel->text = L(keys::kBackground) + " " + number + L(keys::kSeconds);
    }
    // Transitions leaves -1 after hiding the picture at index 0. An empty list also stands at -1,
    // hence the second test.
    if (currentFon == -1 && !images.empty()) {
        currentFon = static_cast<int>(images.size()) - 1;
        for (auto& ref : images)
            if (eng::Image* image = ref.get()) image->SetEnabled(true);
    }
}

// ---------------------------------------------------------------- Changelog

std::optional<std::time_t> Changelog::clockForTests;

std::int32_t Changelog::TextMark(std::string_view text) {
    // FNV-1a over the bytes; never 0, which is what a fresh settings file reads.
    std::uint32_t h = 2166136261u;
    // The bytes must be unsigned: a signed char would sign-extend the non-ASCII bytes of UTF-8 and
    // change the mark. The multiplication wraps modulo 2^32, which is well defined for unsigned
    // numbers.
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    if (h == 0) h = 1;
    return static_cast<std::int32_t>(h);
}

// Needs the local calendar, since the target dates are local midnights. In std::tm months count
// from 0, so 3 is April and 9 is October, and tm_isdst = -1 lets mktime work out summer time for
// the date itself.
Changelog::Countdown Changelog::CountdownAt(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    auto at = [](int year, int month, int day) {
        std::tm t{};
        t.tm_year = year;
        t.tm_mon = month;
        t.tm_mday = day;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    const std::time_t dates[] = {at(local.tm_year, 3, 15), at(local.tm_year, 9, 15)};
    // Stands when both dates of this year have passed, as in November. The dates are in rising
    // order, so the first one later than now is the nearest; at midnight of 15 April itself the
    // count already runs to October.
    std::time_t next = at(local.tm_year + 1, 3, 15);
    for (std::time_t d : dates)
        if (d > now) {
            next = d;
            break;
        }
    Countdown c;
    // A started day counts whole: 36 hours left is 1.5 and gives 2. The tiny subtraction keeps
    // rounding noise from lifting a whole number of days by one. Since next is later than now,
    // days is at least 1.
    c.days = static_cast<int>(std::ceil(std::difftime(next, now) / 86400.0 - 1e-9));
    c.share = std::clamp(static_cast<float>(c.days) / kHalfYearDays, 0.0f, 1.0f);
    const int percent = static_cast<int>(c.share * 100);
    // A month counts as 30 days here. 100 days give 3 months and 10 days with 100 / 183 = 54%; 60
    // days leave no rest and give 2 months with 32%. Below 30 days no percentage is written.
    const int months = c.days / 30, rest = c.days % 30;
    if (c.days == 1)
        c.words = L(keys::kOneDay);
    else if (c.days < 30)
        c.words = std::to_string(c.days) + " " + L(keys::kDaysFew);
    else if (rest > 0)
        c.words = std::to_string(months) + " " + L(keys::kMonthsShort) + " " + std::to_string(rest) + " " +
                  L(keys::kDaysShort) + " (" + std::to_string(percent) + "%)";
    else
        c.words =
            std::to_string(months) + " " + L(keys::kMonthsShort) + " (" + std::to_string(percent) + "%)";
    return c;
}

std::string Changelog::ShownText() const {
    // Searches the table itself instead of using L, because a missing or empty entry has to fall
    // back to `changelog`.
    const auto& table = LocalizationManager::Instance().localizedText();
    const auto it = table.find(keys::kChangelogText);
    return it != table.end() && !it->second.empty() ? it->second : changelog;
}

void Changelog::Awake() {
    const std::int32_t mark = TextMark(changelog);
    // The mark is stored as soon as the window wakes with a new text, not when the player closes
    // it, so the next start already finds it and hides the window.
    if (FilePrefs::GetInt(kReadKey, 0) == mark)
        gameObject().SetActive(false);
    else
        FilePrefs::SetInt(kReadKey, mark);
    // Done even when the window has just hidden itself, so that it has its text if something
    // activates it later. The changelog is appended to whatever the widget already holds.
    if (eng::Text* t = text.get()) {
        t->text += ShownText();
        FitContent();
    }
    if (eng::ScrollRect* s = scrollRect.get()) s->SetVerticalNormalizedPosition(1);
}

void Changelog::FitContent() {
    eng::Text* t = text.get();
    eng::RectTransform* box = contentRect.get();
    if (!box || !t) return;
    eng::FitBoxToText(*box, *t);
    // Noted so that Update refits only after the height changes. The initial -1 matches no real
    // height, so a first fit is still made if this one could not be.
    fittedHeight_ = t->preferredHeight();
}

void Changelog::Update() {
    const eng::Text* t = text.get();
    if (t && t->preferredHeight() != fittedHeight_) FitContent();
}

void Changelog::OnEnable() {
    // The countdown is worked out once per opening and does not tick while the window stays open;
    // it needs both widgets.
    if (!countdownSlider || !daysText) return;
    const Countdown c = CountdownAt(clockForTests.value_or(std::time(nullptr)));
    countdownSlider->SetValue(c.share);
    daysText->text = c.words;
}

// ---------------------------------------------------------------- MenuGameVersion

std::string MenuGameVersion::Label(Type type, std::string_view version) {
    // Any type other than Beta and Release gets "a". Beta with version "1.4" ends in ": 1.4_b".
    const char* suffix = type == Type::Beta ? "b" : (type == Type::Release ? "r" : "a");
    return L(keys::kBuild) + ": " + std::string(version) + "_" + suffix;
}

void MenuGameVersion::Start() {
    _type = type == Type::Beta ? "b" : (type == Type::Release ? "r" : "a");
    text = eng::Ref<eng::Text>(GetComponent<eng::Text>());
    if (text) text->text = Label(type, eng::Application::version());
}

// ---------------------------------------------------------------- UncompatibleDeviceInformer

bool UncompatibleDeviceInformer::DeviceFits(std::string_view glVersion, int maxTextureSize) {
    int major = 0, minor = 0;
    // "4.5 (Core Profile) Mesa 22.3.6" or "OpenGL ES 3.2 ...": the first "<major>.<minor>".
    size_t i = 0;
    while (i < glVersion.size() && !std::isdigit(static_cast<unsigned char>(glVersion[i]))) ++i;
    // sscanf needs a terminated string, which a string_view does not promise, hence the copy. A
    // text without two numbers, the empty one included, counts as not fitting.
    if (std::sscanf(std::string(glVersion.substr(i)).c_str(), "%d.%d", &major, &minor) != 2) return false;
    // "4.5 (Core Profile)" passes on its major number alone, while "OpenGL ES 3.2" reads as 3.2
    // and fails, as 3 needs a minor of at least 3.
    const bool gl33 = major > 3 || (major == 3 && minor >= 3);
    return gl33 && maxTextureSize >= kMinTextureSize;
}

void UncompatibleDeviceInformer::Start() {
    // Without a graphics context (headless) there is nothing to judge.
    if (!eng::gpu::available()) return;
    const eng::gpu::DeviceInfo& info = eng::gpu::info();
    if (!DeviceFits(info.version, info.maxTextureSize) && informWindow) {
        eng::Log::Warning("Устройство не соответствует требованиям: OpenGL " + info.version +
                          ", текстуры до " + std::to_string(info.maxTextureSize));
        // If the window is listed in a WindowQueue, becoming active only asks for a turn: the
        // queue may hide it again until its turn comes.
        informWindow->SetActive(true);
    }
}

// ---------------------------------------------------------------- OpenLink

bool OpenLink::IsWebAddress(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    if (!starts("https://") && !starts("http://")) return false;
    // Spaces and control characters have no place in an address.
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Without the cast, non-ASCII bytes would be negative where char is signed and would be
        // taken for control characters.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

void OpenLink::OpenURL(const std::string& url) {
    if (!IsWebAddress(url)) {
        eng::Log::Warning("Ссылка не открыта: \"" + url + "\" не веб-адрес");
        return;
    }
    if (!eng::io::OpenInDesktop(url)) eng::Log::Warning("Ссылка не открыта: " + url);
}

// ---------------------------------------------------------------- RotateSkybox

void RotateSkybox::Start() {
    skyboxMaterial = eng::RenderSettings::Current().skybox;
    // The angle lives in the material, and FixedUpdate reads it back to add to it, so it needs a
    // known beginning. At 1 degree per second, a fixed step of 0.02 seconds adds 0.02 degrees.
    if (skyboxMaterial) skyboxMaterial->SetFloat("_Rotation", 0);
}

void RotateSkybox::FixedUpdate() {
    if (skyboxMaterial)
        skyboxMaterial->SetFloat(
            "_Rotation", skyboxMaterial->GetFloat("_Rotation") + rotationSpeed * eng::Time::fixedDeltaTime());
}

// ---------------------------------------------------------------- WindowQueue

bool WindowQueue::Waits(const eng::SceneObject* w) const {
    // Compares object addresses, so an entry whose object is gone cannot match the live window
    // Update asks about.
    return std::any_of(waiting_.begin(), waiting_.end(), [w](const auto& r) { return r.get() == w; });
}

// The order of steps matters: a closed window gives up its turn first, then new requests are
// taken, then the next in line moves up, and last the shown state is matched to the menu's
// screens. So with A and B active at once, A keeps the turn and B is hidden; once A hides itself,
// the same Update that notices it can show B.
void WindowQueue::Update() {
    const MenuScreens* host = MenuScreens::HostOf(&gameObject());
    const bool screenOpen = host && !host->openScreen().empty();
    // The current window closed itself (its close button hides it).
    if (current_ && !aside_ && !current_->activeSelf()) current_ = {};
    // Windows that asked to be shown since the last frame: the first takes its turn when nobody has
    // it, the others wait theirs, hidden.
    for (auto& ref : windows) {
        eng::SceneObject* w = ref.get();
        if (!w || !w->activeSelf() || w == current_.get() || Waits(w)) continue;
        if (!current_) {
            current_ = ref;
            aside_ = false;
        } else {
            waiting_.push_back(ref);
            w->SetActive(false);
        }
    }
    // Loops because a waiting window may have been destroyed meanwhile: its Ref then reads as none
    // and the next one is tried.
    while (!current_ && !waiting_.empty()) {
        current_ = waiting_.front();
        waiting_.erase(waiting_.begin());
        aside_ = true;  // shown below, when no screen is open
    }
    if (!current_) return;
    // aside_ records that the queue did the hiding, so the check at the top does not mistake it
    // for a close. It also limits SetActive to the frame in which a screen opens or closes.
    if (screenOpen && !aside_) {
        current_->SetActive(false);
        aside_ = true;
    } else if (!screenOpen && aside_) {
        current_->SetActive(true);
        aside_ = false;
    }
}

// ---------------------------------------------------------------- registration

namespace {
void RegisterMenuExtrasModule() {
    using eng::ComponentRegistry;
    ComponentRegistry::Register<MenuFonImages>("MenuFonImages");
    ComponentRegistry::Register<Changelog>("Changelog");
    ComponentRegistry::Register<MenuGameVersion>("MenuGameVersion");
    ComponentRegistry::Register<UncompatibleDeviceInformer>("UncompatibleDeviceInformer");
    ComponentRegistry::Register<OpenLink>("OpenLink");
    ComponentRegistry::Register<RotateSkybox>("RotateSkybox");
    ComponentRegistry::Register<WindowQueue>("WindowQueue");
    // Lets a button in a scene file call OpenURL by name with its address as the argument.
    eng::UiMethods::Register<OpenLink>("OpenLink", "OpenURL", &OpenLink::OpenURL);
}
}  // namespace

void RegisterMenuExtras() {
    eng::ComponentRegistry::AddModule(&RegisterMenuExtrasModule);
}

}  // namespace game
