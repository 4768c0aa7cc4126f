// A player's liveries in a real (hidden) window, clicked with the window's own mouse: the main menu's
// livery library downloads the pack from a web server on the loopback address with the bar filling
// as the bytes come, shows every model's liveries with their pictures, exports them, and another
// game opened with the export gets them all; in the depot every model wears its liveries.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/io/zip_archive.h"
#include "engine/platform/window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render.h"
#include "engine/runner/headless.h"
#include "engine/ui/ui.h"
#include "game/liveries/Depo.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/RepaintsManager.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/StartUp.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"
#include "tests/support_window/window_suite.h"

namespace fs = std::filesystem;
using game::RepaintsManager;
using liveries_test::ReadAll;
using liveries_test::WriteAll;

namespace {

constexpr int kWidth = 960, kHeight = 540;
const fs::path kShipped = fs::path(TROLLEYSIM_SOURCE_DIR) / "content" / "liveries";

bool Green(eng::Color32 c) {
    return c.g > 200 && c.r < 60 && c.b < 60;
}
bool Red(eng::Color32 c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}

// Every livery the vehicle generator paints, as "Repaints/<Model>/<name>.png" with its bytes.
std::map<std::string, std::string> ShippedLiveries() {
    std::map<std::string, std::string> out;
    for (std::string_view model : game::LiveryModelFolders())
        for (const fs::path& f : game::ListLiveryFiles(kShipped / std::string(model) / "repaints"))
            out["Repaints/" + std::string(model) + "/" + f.filename().string()] = ReadAll(f);
    return out;
}

// Bytes that do not compress: they make the pack large enough for its bar to be watched.
std::string Noise(std::size_t n) {
    std::string out(n, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

class LiveryLibraryWindow : public trolleysim_test::WindowSuite<kWidth, kHeight> {
protected:
    void SetUp() override {
        WindowSuite::SetUp();
        if (IsSkipped()) return;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::Paths::SetDownloadDir(dataDir() / "Downloads");
        run_ = std::make_unique<eng::HeadlessRun>();
        run_->SetFrameStep(1.0f / 20);  // fewer frames: the software renderer is slow
    }
    void TearDown() override {
        run_.reset();
        WindowSuite::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            window()->PollEvents();
            run_->RunFrames(1);
            window()->Present();
        }
    }
    eng::Rect RectOf(const std::string& path) {
        eng::SceneObject* o = run_->world().FindByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->GetComponent<eng::RectTransform>()->screenRect() : eng::Rect{};
    }
    // A click of the window's mouse at the middle of an interface object, as the window reports it.
    void ClickOn(const std::string& path) {
        eng::SceneObject* o = run_->world().FindByPath(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->activeInHierarchy()) << path;
        const eng::Rect r = RectOf(path);
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = static_cast<int>(r.x + r.width / 2);
        move.motion.y = kHeight - static_cast<int>(r.y + r.height / 2);  // the window counts from the top
        window()->HandleEvent(move);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = move.motion.x;
            e.button.y = move.motion.y;
            window()->HandleEvent(e);
            Frames(1);
        }
    }
    std::shared_ptr<eng::Texture2D> Shot(const std::string& name) {
        auto shot = eng::Screenshot::Read();
        EXPECT_NE(shot, nullptr);
        if (const char* d = getenv("LIVERY_SHOT"); shot && d) {
            auto b = shot->EncodeToPNG();
            WriteAll(std::string(d) + name + ".png", std::string(b.begin(), b.end()));
        }
        return shot;
    }
    // The share of the pixels of a screen rectangle (y up from the bottom) that pass the test.
    static double Share(const eng::Texture2D& t, eng::Rect r, const std::function<bool(eng::Color32)>& test) {
        int n = 0, all = 0;
        for (int y = std::max(0, static_cast<int>(r.y));
             y < std::min(t.height(), static_cast<int>(r.y + r.height)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x));
                 x < std::min(t.width(), static_cast<int>(r.x + r.width)); ++x) {
                ++all;
                n += test(t.GetPixel32(x, y)) ? 1 : 0;
            }
        return all ? static_cast<double>(n) / all : 0.0;
    }
    // The mean colour of a rectangle of a picture.
    static eng::Color32 Mean(const eng::Texture2D& t, eng::Rect r) {
        long sum[3] = {0, 0, 0}, n = 0;
        for (int y = std::max(0, static_cast<int>(r.y));
             y < std::min(t.height(), static_cast<int>(r.y + r.height)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x));
                 x < std::min(t.width(), static_cast<int>(r.x + r.width)); ++x) {
                const eng::Color32 c = t.GetPixel32(x, y);
                sum[0] += c.r;
                sum[1] += c.g;
                sum[2] += c.b;
                ++n;
            }
        if (n == 0) return {0, 0, 0, 255};
        return {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                static_cast<std::uint8_t>(sum[2] / n), 255};
    }
    std::vector<std::string> Previews() const {
        std::vector<std::string> out;
        for (auto& item : manager_->previewItems)
            if (item && item->label) out.push_back(item->label->text);
        return out;
    }

    std::unique_ptr<eng::HeadlessRun> run_;
    RepaintsManager* manager_ = nullptr;
};

TEST_F(LiveryLibraryWindow, ThePackComesWithItsBarEveryModelShowsItsPicturesAndTheExportOpensElsewhere) {
    const std::map<std::string, std::string> liveries = ShippedLiveries();
    ASSERT_EQ(liveries.size(), 3 * game::LiveryModelFolders().size());
    eng::io::ZipWriter pack;
    for (auto& [name, bytes] : liveries) pack.AddBytes(name, bytes);
    pack.AddBytes("Repaints/ZiU/read-me.txt", Noise(1200000));  // not a livery: skipped, but fetched
    const fs::path packFile = dataDir() / "pack.zip";
    ASSERT_TRUE(pack.WriteTo(packFile).ok());
    trolleysim_test::TempDir certs;
    trolleysim_test::TestWebServer server(true, trolleysim_test::TestWebServer::Mode::Trickle,
                                          ReadAll(packFile), certs.path(), 60);
    fs::remove(packFile);
    ASSERT_TRUE(server.ok());
    game::FilePrefs::SetString("RepaintsPackUrl", server.url());

    ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("Menu")));
    Frames(20);  // past the fade-in
    if (eng::SceneObject* changelog = run_->world().FindByPath("Menu/Changelog");
        changelog && changelog->activeInHierarchy())
        ClickOn("Menu/Changelog/Close");
    ClickOn("Menu/Home/Liveries");
    Frames(2);
    manager_ = run_->world().FindObjectOfType<RepaintsManager>();
    ASSERT_NE(manager_, nullptr);
    manager_->trustedCertificates = server.caFile().string();  // the test's own server only
    const std::string screen = "Menu/Screens/Liveries";
    ASSERT_NE(run_->world().FindByPath(screen), nullptr);
    ClickOn(screen + "/ZiU");
    EXPECT_TRUE(Previews().empty()) << "nothing installed yet";

    // The bar fills with the bytes received: caught half way, its green part is as long as the
    // share it shows, the rest still empty.
    ClickOn(screen + "/Download");
    const eng::Rect bar = RectOf(screen + "/Progress");
    using S = RepaintsManager::DownloadState;
    bool seenHalfWay = false;
    for (int i = 0; i < 400 && manager_->downloadState() != S::Done && manager_->downloadState() != S::Failed;
         ++i) {
        Frames(1);
        const float p = manager_->progress();
        if (seenHalfWay || manager_->downloadState() != S::Downloading || p < 0.12f || p > 0.4f) continue;
        auto during = Shot("library-downloading");
        ASSERT_TRUE(during);
        const double green = Share(*during, bar, Green);
        EXPECT_NEAR(green, manager_->progress(), 0.08) << "the bar shows " << manager_->progress();
        EXPECT_EQ(manager_->downloadProgressText->text,
                  game::LocalizationManager::Instance().GetLocalizedValue(game::keys::kDownloading));
        seenHalfWay = true;
    }
    ASSERT_EQ(manager_->downloadState(), S::Done) << manager_->downloadProgressText->text;
    EXPECT_TRUE(seenHalfWay) << "the bar was seen on its way";
    Frames(6);  // the list of the model on screen comes back, a picture a frame
    auto done = Shot("library-done");
    ASSERT_TRUE(done);
    EXPECT_GT(Share(*done, bar, Green), 0.97) << "the whole bar green";
    EXPECT_LT(Share(*done, bar, Red), 0.01);
    for (auto& [name, bytes] : liveries) EXPECT_EQ(ReadAll(dataDir() / name), bytes) << name;
    EXPECT_FALSE(fs::exists(dataDir() / "Repaints" / "ZiU" / "read-me.txt"));

    // Every model's liveries with their pictures: where each entry's icon is, its own picture is
    // drawn (the colours there are the picture's, on the whole).
    for (std::string_view model : game::LiveryModelFolders()) {
        SCOPED_TRACE(std::string(model));
        ClickOn(screen + "/" + std::string(model));
        Frames(4);
        EXPECT_EQ(Previews(), (std::vector<std::string>{"advert", "city", "historic"}));
        auto shot = Shot("library-" + std::string(model));
        ASSERT_TRUE(shot);
        ASSERT_EQ(manager_->repaints.size(), manager_->previewItems.size());
        for (std::size_t k = 0; k < manager_->previewItems.size(); ++k) {
            auto& item = manager_->previewItems[k];
            const eng::Texture2D& picture = *manager_->repaints[k];
            ASSERT_TRUE(item && item->icon && item->icon->texture == &picture);
            const eng::Rect icon = item->icon->GetComponent<eng::RectTransform>()->screenRect();
            const eng::Color32 want = Mean(
                picture, {0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height())});
            const eng::Color32 got = Mean(*shot, icon);
            EXPECT_LT(
                std::max({std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)}), 16)
                << item->label->text << ": its picture is drawn where its icon is";
        }
    }

    // The export holds them all; a game opened with it (another player's) installs them all.
    ClickOn(screen + "/Export");
    const fs::path exported = RepaintsManager::ExportPath();
    ASSERT_TRUE(fs::is_regular_file(exported));
    trolleysim_test::TempDir other;
    UseDataDir(other.path());
    run_ = std::make_unique<eng::HeadlessRun>();
    run_->SetFrameStep(1.0f / 20);
    game::SetLaunchFile(exported);
    ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("Start")));
    Frames(8);
    game::SetLaunchFile({});
    auto imported = Shot("library-imported");
    ASSERT_TRUE(imported);
    eng::SceneObject* message = run_->world().FindByPath("StartUI/ImportMessage");
    ASSERT_TRUE(message && message->activeInHierarchy());
    EXPECT_EQ(message->GetComponentInChildren<eng::Text>()->text,
              game::LocalizationManager::Instance().GetLocalizedValue("перекраскиустановлены"));
    for (auto& [name, bytes] : liveries) EXPECT_EQ(ReadAll(other.path() / name), bytes) << name;
}

TEST_F(LiveryLibraryWindow, EveryModelInTheDepotWearsEachOfItsLiveriesAndItsOwnLookAgain) {
    for (auto& [name, bytes] : ShippedLiveries()) WriteAll(dataDir() / name, bytes);
    ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("Depot")));
    auto* depo = run_->world().FindObjectOfType<game::Depo>();
    ASSERT_NE(depo, nullptr);
    // A still camera on the kerb side, seen a little from the front.
    depo->rotationSpeed = 0;
    ASSERT_TRUE(depo->cameraPivot);
    depo->cameraPivot->transform().Rotate(eng::Vector3::up(), 120.0f);
    Frames(10);
    auto differs = [](eng::Color32 p, eng::Color32 q) {
        return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40;
    };
    // The share of the model's pixels that `other` shows otherwise than `own`: the model's pixels are
    // where `own` differs from the empty hall, away from the model's outline (where the hall's
    // pixels and the model's blend).
    auto changedOnModel = [&](const eng::Texture2D& empty, const eng::Texture2D& own,
                              const eng::Texture2D& other) {
        auto onModel = [&](int x, int y) { return differs(own.GetPixel32(x, y), empty.GetPixel32(x, y)); };
        int model = 0, changed = 0;
        for (int y = 2; y < own.height() - 2; ++y)
            for (int x = 2; x < own.width() - 2; ++x) {
                if (!onModel(x, y) || !onModel(x - 2, y) || !onModel(x + 2, y) || !onModel(x, y - 2) ||
                    !onModel(x, y + 2))
                    continue;
                ++model;
                changed += differs(own.GetPixel32(x, y), other.GetPixel32(x, y)) ? 1 : 0;
            }
        return model > 0 ? static_cast<double>(changed) / model : 0.0;
    };
    for (std::size_t i = 0; i < depo->trollDepoInfo.size(); ++i) {
        SCOPED_TRACE(depo->trollDepoInfo[i].trollName);
        Frames(3);
        // Time stands still, so that nothing but the look changes between the pictures.
        run_->world().time().timeScale = 0;
        ASSERT_EQ(depo->repaintOptions().size(), 4u) << "its own look and three liveries";
        ASSERT_TRUE(depo->spawnedTroll);
        // The hall without the model: its renderers off, its body left alone on its wheels.
        const auto renderers = depo->spawnedTroll->GetComponentsInChildren<eng::MeshRenderer>();
        for (eng::MeshRenderer* r : renderers) r->SetEnabled(false);
        Frames(1);
        auto empty = Shot("depot-empty" + std::to_string(i));
        for (eng::MeshRenderer* r : renderers) r->SetEnabled(true);
        Frames(1);
        auto own = Shot("depot-own" + std::to_string(i));
        ASSERT_TRUE(empty && own);
        for (int option = 1; option <= 3; ++option) {
            depo->repaintsDropdown->SetValue(option);
            Frames(1);
            auto painted = Shot("depot-" + std::to_string(i) + "-" + std::to_string(option));
            ASSERT_TRUE(painted);
            EXPECT_GT(changedOnModel(*empty, *own, *painted), 0.04)
                << depo->repaintOptions()[static_cast<std::size_t>(option)];
        }
        depo->repaintsDropdown->SetValue(0);
        Frames(1);
        auto back = Shot("depot-back" + std::to_string(i));
        ASSERT_TRUE(back);
        EXPECT_LT(changedOnModel(*empty, *own, *back), 0.01) << "its own look again";
        run_->world().time().timeScale = 1;
        depo->Switch(1);
    }
    EXPECT_EQ(depo->trollIndex, 0);
}

}  // namespace
