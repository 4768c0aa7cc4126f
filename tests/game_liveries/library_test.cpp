// The livery library screen in its own scene: previews one per frame, deleting after the question,
// the export read back, and the pack downloaded from a web server on the loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/io/zip_archive.h"
#include "engine/runner/headless.h"
#include "engine/ui/ui.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/LiveryUnpacker.h"
#include "game/liveries/RepaintsManager.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/shell/MenuScreens.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/log_lines.h"
#include "tests/support/succeeded.h"
#include "tests/support/zip_bytes.h"

namespace fs = std::filesystem;
using game::RepaintsManager;
using liveries_test::PngBytes;
using liveries_test::ReadAll;
using liveries_test::WriteAll;
using trolleysim_test::TestWebServer;

namespace {

// Bytes that do not compress, so that an archive of them is as large as they are.
std::string Noise(std::size_t n) {
    std::string out(n, '\0');
    // Xorshift state. It must not start at zero, since the shifts and xors would then yield zero
    // for ever. The fixed start gives the same bytes on every run, so archive sizes built from
    // them do not vary.
    std::uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

// Expected texts are looked up through the game's own localisation instead of being written out,
// so the comparisons hold in whichever language is current.
std::string L(std::string_view key) {
    return game::LocalizationManager::Instance().GetLocalizedValue(key);
}

// Fixture for the library screen. A test writes liveries into its private folders, loads a scene
// into run_, then drives the manager directly and steps frames. Work spread over frames, such as
// the preview list, advances only through RunFrames.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        static bool setUp = false;
        // The flag is static, so the game is set up once per process, while the folders and stores
        // below are renewed for each test.
        if (!setUp) game::SetupGame("test");
        setUp = true;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        // Both paths are set before the two reloads, so that the stores reload against this test's
        // folders and not those of the test before.
        eng::Paths::SetDataDir(files.data());
        eng::Paths::SetDownloadDir(files.root() / "Downloads");
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    void TearDown() override {
        // The scene goes first: its objects are destroyed while the player's folders still exist
        // and before the stores are reloaded.
        run_.reset();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    void Load() {
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(
            run_->LoadScene(std::string(TROLLEYSIM_SOURCE_DIR) + "/content/scenes/Liveries.json")));
        // One frame runs before the search and already counts towards the opening list, so a test
        // that counts previews frame by frame must restart the list itself.
        run_->RunFrames(1);
        manager = run_->world().FindObjectOfType<RepaintsManager>();
        ASSERT_TRUE(manager);
    }
    // Labels in list order. Entries that are null or have no label are skipped, so the result can
    // be shorter than previewItems.
    std::vector<std::string> Previews() const {
        std::vector<std::string> out;
        for (auto& item : manager->previewItems)
            if (item && item->label) out.push_back(item->label->text);
        return out;
    }
    // Frames until the download ends, for at most `seconds` of wall time.
    void RunDownload(double seconds = 20) {
        // The limit is wall time and not a frame count, because the server answers in real time
        // however fast the headless frames run. A steady clock keeps changes of the system time
        // out of it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        using S = RepaintsManager::DownloadState;
        while (std::chrono::steady_clock::now() < end) {
            run_->RunFrames(1);
            // Recorded after the frame and before the state check, so the value of the closing
            // frame is in the list too. Idle does not end the loop; only Done and Failed do.
            seenProgress.push_back(manager->progress());
            if (manager->downloadState() == S::Done || manager->downloadState() == S::Failed) return;
        }
        ADD_FAILURE() << "the download did not end";
    }
    // Exact comparison with opaque pure red, the colour that marks a failed download. A successful
    // one must leave the fill in some other colour.
    bool BarRed() const {
        auto* fill = manager->downloadProgressSlider->fillRect->GetComponent<eng::Image>();
        return fill->color == eng::Color(1, 0, 0, 1);
    }
    std::string Status() const { return manager->downloadProgressText->text; }
    // A pack as the server sends it.
    std::string Pack(const std::vector<std::pair<std::string, std::string>>& entries) {
        // The writer's output goes through a file, which is read back and removed at once, so it
        // does not appear in a later snapshot of the folders. The write is checked with EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        eng::io::ZipWriter w;
        for (auto& [n, b] : entries) w.AddBytes(n, b);
        const fs::path p = files.root() / "pack-source.zip";
        EXPECT_TRUE(w.WriteTo(p).ok());
        std::string bytes = ReadAll(p);
        fs::remove(p);
        return bytes;
    }
    // What a download must leave untouched, as path to content. Tests take it before and after and
    // compare the two maps, which reveals added, removed and changed files alike.
    std::map<std::string, std::string> Outside() {
        auto s = files.OutsideLiveries();
        // The loop header has no step: erase returns the following element and the other branch
        // advances. rfind with position 0 tests for a prefix, so "Downloads/x" is dropped while
        // "data/Downloads" would stay.
        for (auto it = s.begin(); it != s.end();)
            // The game's own log grows with every message; the rest must stay as it was.
            it = it->first.rfind("Downloads", 0) == 0 || it->first.rfind("test-ca", 0) == 0 ||
                         it->first == "data/KVR.log"
                     ? s.erase(it)
                     : ++it;
        return s;
    }

    // Declared before run_ and therefore destroyed after it, so the folders outlast the scene that
    // uses them.
    liveries_test::PlayerFiles files;
    trolleysim_test::LogLines log;
    std::unique_ptr<eng::HeadlessRun> run_;
    // Not owned. It points into the world held by run_ and is invalid once run_ is reset. Load
    // sets it, except in the menu test, which finds the manager itself.
    RepaintsManager* manager = nullptr;
    // One value per frame of RunDownload. It accumulates over calls, so a test with several
    // downloads clears it in between.
    std::vector<float> seenProgress;
};

TEST_F(Library, PreviewsArriveOnePerFrameScaledToFitAndOnlyPngFilesList) {
    const fs::path ziu = files.liveries() / "ZiU";
    WriteAll(ziu / "a_wide.png", PngBytes(1024, 512));
    WriteAll(ziu / "b_small.png", PngBytes(100, 50));
    WriteAll(ziu / "c_strip.png", PngBytes(3000, 1));
    WriteAll(ziu / "d_tall.png", PngBytes(50, 600));
    WriteAll(ziu / "notes.txt", "not a livery");
    Load();  // the scene opens on the ZiU
    // Starts the list again so the count has a known beginning. The call makes the first preview
    // itself, hence 1 before any frame; three frames add the rest and two more show that notes.txt
    // adds nothing.
    manager->ReloadRepaintsList("ZiU");
    std::vector<std::size_t> counts{manager->previewItems.size()};
    for (int i = 0; i < 5; ++i) {
        run_->RunFrames(1);
        counts.push_back(manager->previewItems.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(Previews(), (std::vector<std::string>{"a_wide", "b_small", "c_strip", "d_tall"}));
    // Both sides shrink by the same factor to fit 256: 1024x512 is scaled by 0.25 to 256x128, and
    // 50x600 by 256/600 to 21x256. 100x50 already fits and is kept. 3000x1 would get a height of
    // about 0.09, which is held at 1.
    const struct { int w, h; } sizes[] = {{256, 128}, {100, 50}, {256, 1}, {21, 256}};
    // Fatal on a mismatch, because the loop below indexes four textures.
    ASSERT_EQ(manager->repaints.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(manager->repaints[i]->width(), sizes[i].w) << i;
        EXPECT_EQ(manager->repaints[i]->height(), sizes[i].h) << i;
    }
    EXPECT_EQ(manager->repaintsPathText->text, ziu.string());

    // Another model before the list is complete: the old list stops, the new one fills.
    WriteAll(files.liveries() / "PAZ" / "p.png", PngBytes(8, 4));
    // No frame runs between the two calls, so the ZiU list still has previews to make when PAZ
    // replaces it. Five frames leave enough time for a leftover ZiU entry to show up if the old
    // list went on.
    manager->ReloadRepaintsList("ZiU");
    manager->ReloadRepaintsList("PAZ");
    run_->RunFrames(5);
    EXPECT_EQ(Previews(), std::vector<std::string>{"p"});
    // The list empties, yet the path text still names the folder where liveries for this model
    // would go.
    manager->ReloadRepaintsList("UMZ");  // no folder
    run_->RunFrames(1);
    EXPECT_TRUE(Previews().empty());
    EXPECT_EQ(manager->repaintsPathText->text, (files.liveries() / "UMZ").string());
}

TEST(ResizeTexture, FitsKeepsProportionsNeverEnlargesAndKeepsTheColours) {
    // Each row gives source size, limit and expected size. 512x2048 is bound by its height, factor
    // 0.125, giving 64x256. 3x2 within 2x2 has factor 2/3, and its height of 1.33 becomes 1. A
    // side never falls below one pixel, as 5000x1 shows.
    const struct {
        int w, h, maxW, maxH, outW, outH;
    } cases[] = {{1024, 512, 256, 256, 256, 128}, {100, 50, 256, 256, 100, 50},
                 {512, 2048, 256, 256, 64, 256},  {5000, 1, 256, 256, 256, 1},
                 {1, 1, 256, 256, 1, 1},          {3, 2, 2, 2, 2, 1}};
    for (const auto& c : cases) {
        eng::Texture2D source(c.w, c.h, eng::TextureFormat::RGBA32, false);
        auto out = RepaintsManager::ResizeTexture(source, c.maxW, c.maxH);
        EXPECT_EQ(out->width(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(out->height(), c.outH) << c.w << "x" << c.h;
        EXPECT_FALSE(out->mipChain());
    }
    // Left half red, right half blue: so is the preview.
    eng::Texture2D source(512, 256, eng::TextureFormat::RGBA32, false);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            source.SetPixel(x, y, x < 256 ? eng::Color(1, 0, 0, 1) : eng::Color(0, 0, 1, 1));
    auto out = RepaintsManager::ResizeTexture(source, 128, 128);
    // The preview is 128x64, so the colours meet at x = 64. Both samples lie close to the outer
    // edges, where filtering across the border cannot mix red and blue.
    EXPECT_EQ(out->GetPixel32(3, 30), (eng::Color32{255, 0, 0, 255}));
    EXPECT_EQ(out->GetPixel32(124, 30), (eng::Color32{0, 0, 255, 255}));
}

TEST_F(Library, DeletingAsksFirstAndOnlyTheConfirmedFileGoes) {
    WriteAll(files.liveries() / "ZiU" / "keep.png", PngBytes(8, 4));
    WriteAll(files.liveries() / "ZiU" / "drop.png", PngBytes(8, 4));
    Load();
    run_->RunFrames(3);
    // The list is ordered by name and not by time of writing, so "drop" is entry 0 although "keep"
    // was written first. The button press below relies on that index.
    ASSERT_EQ(Previews(), (std::vector<std::string>{"drop", "keep"}));
    // Taken before the question is asked, so the later comparison covers both asking and
    // declining.
    const auto before = files.Snapshot();

    manager->previewItems[0]->DeleteRepaint();  // the entry's own button
    EXPECT_TRUE(manager->deleteWarn->activeSelf());
    EXPECT_EQ(manager->deleteWarnText->text, L("вопросудаленияперекраски") + "drop?");
    // Declining must also clear the remembered path, or a later confirmation could still delete
    // the file.
    manager->AcceptDelete(false);
    EXPECT_FALSE(manager->deleteWarn->activeSelf());
    EXPECT_EQ(manager->toDeleteRepaintPath, "");
    EXPECT_EQ(files.Snapshot(), before);

    // The same request made straight to the manager, with the bare livery name and no extension.
    manager->DeleteRepaint("drop");
    manager->AcceptDelete(true);
    // Frames for the rebuilt list: previews come back one at a time, so checking the labels at
    // once could be too early.
    run_->RunFrames(3);
    EXPECT_FALSE(fs::exists(files.liveries() / "ZiU" / "drop.png"));
    EXPECT_TRUE(fs::exists(files.liveries() / "ZiU" / "keep.png"));
    EXPECT_EQ(Previews(), std::vector<std::string>{"keep"});

    // A name that is not a plain file name of the list asks nothing and deletes nothing.
    const auto now = files.Snapshot();
    // "../ZiU/keep" leads to a livery that does exist, so it is refused for its form and not
    // because the file is missing. Confirming after each name shows that no path was left pending.
    for (std::string bad : {"../../Settings", "../ZiU/keep", "", "a/b"}) {
        manager->DeleteRepaint(bad);
        EXPECT_FALSE(manager->deleteWarn->activeSelf()) << bad;
        manager->AcceptDelete(true);
    }
    EXPECT_EQ(files.Snapshot(), now);
}

TEST_F(Library, TheFolderButtonShowsTheListedModelsFolderInTheFileManager) {
    // A file manager of the test's own, first on the search path: it writes down what it was given.
    const fs::path bin = files.root() / "bin", opened = files.root() / "opened.txt";
    // The script writes to a .part file and then renames it, so the waiting loop never finds a
    // half-written answer. printf adds no newline, which lets the text be compared with the folder
    // path as it stands.
    WriteAll(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".part'\nmv '" +
                                   opened.string() + ".part' '" + opened.string() + "'\n");
    // Without the execute permission the search through PATH would pass over the script.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // PATH belongs to the whole process. The old value is kept behind the new folder, so the shell
    // script still finds mv, and it is put back at the end for the tests that follow.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    Load();
    EXPECT_TRUE(manager->openFolderButton->interactable);
    const struct {
        std::string model;
        fs::path folder;
    } cases[] = {
        {"PAZ", files.liveries() / "PAZ"},
        // A name that is no model folder opens the livery folder itself, never one beside it.
        {"../../outside", files.liveries()},
        {"", files.liveries()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The previous case's answer would satisfy the wait at once, so it goes first. Removing
        // the folder as well forces OpenFolder to create it.
        fs::remove(opened);
        fs::remove_all(c.folder);
        manager->ReloadRepaintsList(c.model);
        manager->OpenFolder();
        // The opener runs beside the game; give it the time a process takes to start.
        for (int i = 0; i < 500 && !fs::exists(opened); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The wait above gives up after 500 rounds of 10 ms, about five seconds. If nothing was
        // opened by then, this comparison reports it.
        EXPECT_EQ(ReadAll(opened), c.folder.string());
        EXPECT_TRUE(fs::is_directory(c.folder)) << "made when missing, so that there is a folder to show";
    }
    setenv("PATH", path.c_str(), 1);
}

TEST_F(Library, TheExportHoldsEveryLiveryAndReadsBackIntoAnotherGame) {
    const std::map<std::string, std::string> liveries = {
        {"Repaints/ZiU/a.png", PngBytes(8, 4, {1, 2, 3, 255})},
        {"Repaints/ZiU/b.png", PngBytes(8, 4, {4, 5, 6, 255})},
        {"Repaints/PAZ/c.png", PngBytes(8, 4, {7, 8, 9, 255})},
        {"Repaints/PAZ/readme.txt", "players notes"}};
    for (auto& [name, bytes] : liveries) WriteAll(files.data() / name, bytes);
    Load();
    // Plain text in the export's place: opening the result as a zip succeeds only if the export
    // really replaced the file.
    WriteAll(RepaintsManager::ExportPath(), "an older export");
    manager->ExportRepaints();
    manager->ExportRepaints();  // a second export replaces the first
    auto reader = eng::io::ZipReader::Open(RepaintsManager::ExportPath());
    ASSERT_TRUE(reader.ok()) << reader.error();
    std::map<std::string, std::string> exported;
    for (auto& e : reader.value().entries()) exported[e.name] = reader.value().Read(e, 1 << 20).value();
    // Whole maps are compared, so a missing, extra or altered entry fails. The player's text file
    // is part of the export, although the preview list shows only pictures.
    EXPECT_EQ(exported, liveries);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Экспорт перекрасок начался"), 2);
    EXPECT_EQ(log.Count(eng::LogLevel::Info,
                        "Экспорт перекрасок завершён: " + RepaintsManager::ExportPath().string()),
              2);

    // Another player's game takes the export and gets the same liveries.
    liveries_test::PlayerFiles other;
    // The archive is unpacked into a second, empty set of folders, so each picture found there can
    // only have come from the export.
    auto result = game::UnpackLiveryArchive(RepaintsManager::ExportPath(), other.data());
    ASSERT_TRUE(result.ok) << result.error;
    for (auto& [name, bytes] : liveries) {
        if (name.ends_with(".png")) {
            EXPECT_EQ(ReadAll(other.data() / name), bytes) << name;
        }
    }

    // No livery folder at all: said in the log, nothing written.
    fs::remove_all(files.liveries());
    // The earlier export is removed too; otherwise the check that nothing was written would find
    // the old file.
    fs::remove(RepaintsManager::ExportPath());
    manager->ExportRepaints();
    EXPECT_FALSE(fs::exists(RepaintsManager::ExportPath()));
    EXPECT_EQ(log.Count(eng::LogLevel::Error, "Папка перекрасок не найдена: " + files.liveries().string()),
              1);
}

TEST_F(Library, APackDownloadedOverHttpsInstallsItsLiveriesWithTheBarReachingTheEnd) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(
            {"Repaints/ZiU/pack" + std::to_string(i) + ".png", PngBytes(256, 128, {200, 0, 0, 255})});
    // The seventh entry starts as a real small PNG and continues with noise. The noise keeps the
    // archive from shrinking, and the installed file must still match byte for byte, tail
    // included.
    entries.push_back({"Repaints/ZiU/noise.png", std::string()});
    // Enough bytes that the transfer takes several frames.
    entries.back().second = PngBytes(2, 2) + Noise(1500000);
    TestWebServer server(true, TestWebServer::Mode::Serve, Pack(entries), files.root());
    ASSERT_TRUE(server.ok());
    Load();
    // Address and certificate file are set before the download starts. The server presents a
    // certificate of the test's own, so the manager has to be told which authority to accept.
    manager->url = server.url();
    manager->trustedCertificates = server.caFile().string();
    // Taken after the server and the scene are up, so files that either of them creates are
    // already counted and only the download's effects can differ.
    const auto before = Outside();
    manager->DownloadRepaints();
    EXPECT_FALSE(manager->downloadButton->interactable);
    RunDownload();
    ASSERT_EQ(manager->downloadState(), RepaintsManager::DownloadState::Done) << Status();
    EXPECT_EQ(Status(), L("перекраскиустановлены"));
    EXPECT_FALSE(BarRed());
    EXPECT_FLOAT_EQ(manager->progress(), 1.0f);
    bool between = false;
    // At least one frame must have seen a partial value: 0.2 counts, while a bar that jumps from 0
    // straight to 1 fails.
    for (float p : seenProgress) between |= p > 0.03f && p < 0.5f;
    EXPECT_TRUE(between) << "the bar moves with the bytes received";
    // After a successful install the button stays off, unlike after a failed download, which gives
    // it back.
    EXPECT_FALSE(manager->downloadButton->interactable);
    for (auto& [name, bytes] : entries) EXPECT_EQ(ReadAll(files.data() / name), bytes) << name;
    // The downloaded archive is only an intermediate file and must be gone once its liveries are
    // installed.
    EXPECT_FALSE(fs::exists(files.data() / "Repaints.zip"));
    EXPECT_EQ(Outside(), before);
    // Seven liveries at one preview per frame need fewer than ten frames.
    run_->RunFrames(10);
    EXPECT_EQ(Previews().size(), entries.size()) << "the list shows the new liveries";
}

TEST_F(Library, TheShippedPackGivesEveryModelThreeLiveriesBeyondItsOwn) {
    // The pack as tools/liverypack makes it: every livery the vehicle generator paints.
    const fs::path shipped = fs::path(TROLLEYSIM_SOURCE_DIR) / "content" / "liveries";
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::string_view model : game::LiveryModelFolders()) {
        // The model's default picture, against which each extra livery is compared below so that
        // none is a mere copy of it.
        const std::string own = ReadAll(shipped / std::string(model) / "default.png");
        std::vector<std::string> names;
        for (const fs::path& f : game::ListLiveryFiles(shipped / std::string(model) / "repaints")) {
            names.push_back(game::LiveryName(f));
            entries.push_back({"Repaints/" + std::string(model) + "/" + f.filename().string(), ReadAll(f)});
            auto decoded = eng::Texture2D::FromPNG(
                std::span(reinterpret_cast<const std::uint8_t*>(entries.back().second.data()),
                          entries.back().second.size()));
            ASSERT_TRUE(trolleysim_test::Succeeded(decoded)) << f;
            const std::shared_ptr<eng::Texture2D>& picture = decoded.value();
            EXPECT_EQ(picture->width(), 1024) << f;
            EXPECT_EQ(picture->height(), 512) << f;
            EXPECT_NE(entries.back().second, own) << f;
        }
        // The exact list checks the number, the names and the order in which the files are listed.
        EXPECT_EQ(names, (std::vector<std::string>{"advert", "city", "historic"})) << model;
    }
    TestWebServer server(true, TestWebServer::Mode::Serve, Pack(entries), files.root());
    ASSERT_TRUE(server.ok());
    // From here the shipped files travel the player's whole route: packed, served over HTTPS,
    // unpacked and listed.
    Load();
    manager->url = server.url();
    manager->trustedCertificates = server.caFile().string();
    manager->DownloadRepaints();
    RunDownload();
    ASSERT_EQ(manager->downloadState(), RepaintsManager::DownloadState::Done) << Status();
    for (auto& [name, bytes] : entries) EXPECT_EQ(ReadAll(files.data() / name), bytes) << name;
    manager->ReloadRepaintsList("PAZ");
    run_->RunFrames(4);
    EXPECT_EQ(Previews(), (std::vector<std::string>{"advert", "city", "historic"}));
}

TEST_F(Library, RefusedDownloadsSayWhyInRedAndTouchNothingOutsideTheLiveryFolder) {
    const std::string good = PngBytes(16, 8);
    // 3 MiB of noise stays about that size when packed, which puts it above the 2 megabyte limit
    // set in the loop.
    const std::string big = PngBytes(2, 2) + Noise(3 << 20);
    // Each row is one kind of refusal. An empty statusPart matches any text, so those rows rely on
    // the prefix check alone. The bomb row packs 80 MiB of zeros, which compress to far less than
    // the download limit, so it is refused while unpacking. The huge picture only claims its size:
    // 40000 x 40000 at four bytes a pixel would need 6.4 billion bytes.
    const struct {
        const char* what;
        bool tls;
        TestWebServer::Mode mode;
        std::string body;
        const char* statusPart;  // in the status line after the localised prefix
        bool reaches;            // the server sees a request
    } cases[] = {
        {"plain HTTP", false, TestWebServer::Mode::Serve, Pack({{"Repaints/ZiU/a.png", good}}), "https://",
         false},
        {"stalling server", true, TestWebServer::Mode::Stall, Pack({{"Repaints/ZiU/a.png", good}}), "", true},
        {"truncated archive", true, TestWebServer::Mode::Truncate, Pack({{"Repaints/ZiU/a.png", big}}), "",
         true},
        {"larger than allowed", true, TestWebServer::Mode::Serve, Pack({{"Repaints/ZiU/a.png", big}}),
         "larger", true},
        {"zip-slip only", true, TestWebServer::Mode::Serve,
         trolleysim_test::ZipBytes(
             {{"Repaints/ZiU/../../Settings.xml", "owned"}, {"../outside/x.png", good}}),
         "нет перекрасок", true},
        {"bomb", true, TestWebServer::Mode::Serve,
         Pack({{"Repaints/ZiU/bomb.png", std::string(80 << 20, '\0')}}), "распаковывается", true},
        {"40000 x 40000 header", true, TestWebServer::Mode::Serve,
         Pack({{"Repaints/ZiU/huge.png", liveries_test::PngClaiming(40000, 40000)}}), "нет перекрасок", true},
    };
    // The scene is loaded once and the manager is shared by the cases, so the loop has to renew
    // whatever a case depends on.
    Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWebServer server(c.tls, c.mode, c.body, files.root());
        ASSERT_TRUE(server.ok());
        manager->url = server.url();
        manager->trustedCertificates = server.caFile().string();
        // A silent server is given up after one second, well within the 20 seconds RunDownload
        // allows.
        manager->stallSeconds = 1;
        manager->maxDownloadMegabytes = 2;
        const auto before = Outside();
        // Starting without a livery folder means that an a.png found afterwards must have been
        // installed by this case. The snapshot above does not suffer, since it covers what lies
        // outside that folder.
        fs::remove_all(files.liveries());
        seenProgress.clear();
        manager->DownloadRepaints();
        RunDownload();
        EXPECT_EQ(manager->downloadState(), RepaintsManager::DownloadState::Failed);
        EXPECT_TRUE(BarRed());
        EXPECT_NE(Status().find(c.statusPart), std::string::npos) << Status();
        // The status has to begin with one of the two localised prefixes, which tells apart a
        // failure in fetching the pack from one in opening it.
        const bool unpackFailure = Status().rfind(L("ошибкараспаковки"), 0) == 0;
        const bool downloadFailure = Status().rfind(L("ошибкаскачивания"), 0) == 0;
        EXPECT_TRUE(unpackFailure || downloadFailure) << Status();
        // The plain HTTP address is turned down before any request is sent, so that server must
        // have counted none.
        EXPECT_EQ(server.requests() > 0, c.reaches);
        EXPECT_EQ(Outside(), before);
        EXPECT_FALSE(fs::exists(files.liveries() / "ZiU" / "a.png"));
        EXPECT_FALSE(fs::exists(files.data() / "Repaints.zip"));
        // A download failure gives the button back; after an unpacking failure it stays off.
        EXPECT_EQ(manager->downloadButton->interactable, downloadFailure);
        // An unpacking failure leaves the button off; switching it on gives the next case the same
        // starting state.
        manager->downloadButton->interactable = true;
    }
}

TEST_F(Library, AnUnreachableServerAndLeavingTheScreen) {
    Load();
    // Nothing listens on this port: reaching the server fails at once.
    int port = 0;
    {
        TestWebServer probe(true, TestWebServer::Mode::Serve, "x", files.root(), 1);
        // The probe's port is read from its address, stoi stopping at the first character that is
        // not a digit. The probe is destroyed at the end of this block, which frees the port
        // before the manager tries it.
        port = std::stoi(probe.url().substr(std::string("https://127.0.0.1:").size()));
    }
    manager->url = "https://127.0.0.1:" + std::to_string(port) + "/Repaints.zip";
    manager->DownloadRepaints();
    RunDownload();
    // The player reads, in their language, which server did not answer and where its address is set.
    EXPECT_EQ(Status(),
              L(game::keys::kPackServerUnreachable) + " 127.0.0.1\n" + L(game::keys::kPackAddressHint));
    EXPECT_NE(L(game::keys::kPackAddressHint).find("RepaintsPackUrl"), std::string::npos);
    // The bar is filled on failure as well, so only its red colour distinguishes this end from
    // success.
    EXPECT_FLOAT_EQ(manager->progress(), 1.0f);
    EXPECT_TRUE(BarRed());
    // One failed attempt gives exactly one error line, however many frames RunDownload ran.
    EXPECT_EQ(log.Count(eng::LogLevel::Error, "Нет связи с сервером"), 1);

    // A download under way ends when the player leaves the screen.
    TestWebServer stalling(true, TestWebServer::Mode::Stall, std::string(100000, 'x'), files.root());
    manager->url = stalling.url();
    manager->trustedCertificates = stalling.caFile().string();
    manager->downloadButton->interactable = true;
    manager->DownloadRepaints();
    run_->RunFrames(30);
    // The download must still be under way here; one that had already failed would make the check
    // on leaving meaningless.
    ASSERT_NE(manager->downloadState(), RepaintsManager::DownloadState::Failed);
    const auto t0 = std::chrono::steady_clock::now();
    manager->gameObject().SetActive(false);
    // Leaving must return promptly although the server keeps stalling, since the player would
    // otherwise be held on the screen.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Leaving is not an error: the state returns to Idle and not to Failed.
    EXPECT_EQ(manager->downloadState(), RepaintsManager::DownloadState::Idle);
    EXPECT_FALSE(fs::exists(files.data() / "Repaints.zip"));
    // Neither the archive nor a part of it is left in the data folder.
    for (auto& e : fs::directory_iterator(files.data()))
        EXPECT_EQ(e.path().filename().string().find("Repaints.zip"), std::string::npos) << e.path();
}

TEST_F(Library, TheMainMenuOpensTheLibraryAndClosingItEndsADownload) {
    WriteAll(files.liveries() / "ZiU" / "a.png", PngBytes(8, 4));
    run_ = std::make_unique<eng::HeadlessRun>();
    // This test goes in through the menu scene instead of Load, so the manager is looked up only
    // after the library has been opened.
    ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("Menu")));
    run_->RunFrames(2);
    auto* menu = run_->world().FindObjectOfType<game::MenuScreens>();
    ASSERT_TRUE(menu);
    // The search does not find the manager while the library is closed, which is why the same call
    // succeeds after Open.
    EXPECT_EQ(run_->world().FindObjectOfType<RepaintsManager>(), nullptr) << "hidden until opened";
    menu->Open("Liveries");
    run_->RunFrames(3);
    manager = run_->world().FindObjectOfType<RepaintsManager>();
    ASSERT_TRUE(manager);
    EXPECT_EQ(Previews(), std::vector<std::string>{"a"});

    TestWebServer stalling(true, TestWebServer::Mode::Stall, std::string(100000, 'x'), files.root());
    manager->url = stalling.url();
    manager->trustedCertificates = stalling.caFile().string();
    manager->DownloadRepaints();
    run_->RunFrames(20);
    menu->Close();
    // The manager is still read after Close, so closing may hide the library but must not destroy
    // it. The interrupted download has to leave the button usable for the next visit.
    EXPECT_EQ(manager->downloadState(), RepaintsManager::DownloadState::Idle);
    EXPECT_TRUE(manager->downloadButton->interactable);
}

}  // namespace
