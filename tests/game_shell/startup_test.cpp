// The start scene: the data folder is prepared on every start, the intro plays with its sound and any
// key, button or tap skips it to the start screen, and a livery file the game was started with is
// imported instead: its liveries land, hostile entries do not, and nothing outside the livery folder
// changes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/io/zip_archive.h"
#include "engine/render/screen.h"
#include "engine/ui/text.h"
#include "engine/video/ogg_theora.h"
#include "engine/video/video_player.h"
#include "game/liveries/LiveryFolders.h"
#include "game/localization/LocalizationManager.h"
#include "game/shell/StartUp.h"
#include "tests/game_shell/shell_fixture.h"
#include "tests/support/succeeded.h"

namespace fs = std::filesystem;

namespace {

using shelltest::ShellTest;

// The planted file and the screen size must be there before the start scene loads, because loading
// it is what prepares the folders and stores the size.
TEST_F(ShellTest, FirstStartMakesEveryFolderAgainAndKeepsWhatIsThere) {
    const fs::path repaints = data_.path() / "Repaints";
    fs::create_directories(repaints / "ZiU");
    std::ofstream(repaints / "ZiU" / "Mine.png") << "mine";
    eng::Screen::SetResolution(1600, 900, false);
    Load("Start");
    for (std::string_view model : game::LiveryModelFolders())
        EXPECT_TRUE(fs::is_directory(repaints / model)) << model;
    // Pins the length of the list: with an empty list the loop above would check nothing and still
    // pass.
    EXPECT_EQ(game::LiveryModelFolders().size(), 13u);
    for (const char* map : {"NSK", "StarGorod"})
        EXPECT_TRUE(fs::is_directory(data_.path() / "Saves" / map)) << map;
    EXPECT_TRUE(fs::exists(repaints / "ZiU" / "Mine.png"));
    EXPECT_EQ(game::FilePrefs::GetInt("OriginalWidth"), 1600);
    EXPECT_EQ(game::FilePrefs::GetInt("OriginalHeight"), 900);

    // A model folder deleted by hand comes back, empty, at the next start.
    fs::remove_all(repaints / "PAZ");
    eng::Screen::SetResolution(1280, 720, false);
    // Calls the folder step on its own instead of loading the scene again. It only makes what is
    // missing, so PAZ comes back without pictures; copying the shipped ones is the separate step
    // InstallShippedLiveries.
    game::FirstStart::CheckRepaintsFolders();
    EXPECT_TRUE(fs::is_directory(repaints / "PAZ"));
    EXPECT_TRUE(fs::is_empty(repaints / "PAZ"));
}

// Follows the install flag through its two states. It reads 0 while some copy has failed, and each
// further call copies whatever is missing; it turns 1 after the first complete install, and from
// then on a call copies nothing.
TEST_F(ShellTest, TheShippedLiveriesReachThePlayerOnceAndNeverOverHisOwn) {
    const fs::path repaints = data_.path() / "Repaints";
    fs::create_directories(repaints / "ZiU");
    // Same name as a shipped livery but other contents, so an overwrite would show when the file
    // is read back below.
    std::ofstream(repaints / "ZiU" / "city.png") << "mine";
    // A model "folder" that is a file: its copies fail and are tried again at the next start.
    fs::create_directories(repaints);
    // A plain file holds the name the folder needs, so the folder cannot be made and nothing can
    // be copied into it.
    std::ofstream(repaints / "UMZ") << "not a folder";
    Load("Start");
    int shipped = 0;
    for (std::string_view model : game::LiveryModelFolders()) {
        const auto files =
            game::ListLiveryFiles(shelltest::kContent / "liveries" / std::string(model) / "repaints");
        // Checked before UMZ is skipped, so the shipped side is verified for that model too; only
        // its copies are expected to be absent.
        EXPECT_GE(files.size(), 3u) << model;
        if (model == "UMZ") continue;
        for (const fs::path& f : files) {
            EXPECT_TRUE(fs::is_regular_file(repaints / model / f.filename())) << model << "/" << f.filename();
            ++shipped;
        }
        // The loop above finds missing files; the equal count also finds extra ones, such as a
        // temporary file left by a copy.
        EXPECT_EQ(game::ListLiveryFiles(repaints / model).size(), files.size()) << "no half-copied leftovers";
    }
    // 13 models less UMZ leave 12, and at least 3 liveries each make 36.
    EXPECT_GE(shipped, 36);
    std::ifstream mine(repaints / "ZiU" / "city.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine")
        << "the player's own file is kept";
    // The default of 0 makes a flag that was never written count the same as one written as 0:
    // both mean the install is not complete.
    EXPECT_EQ(game::FilePrefs::GetInt(game::FirstStart::kShippedLiveriesKey, 0), 0) << "UMZ failed";

    // Clears the obstacle for UMZ, and takes a picture from a model that had copied well, to show
    // that the retry goes over every model and not just the failed one.
    fs::remove(repaints / "UMZ");
    fs::remove(repaints / "PAZ" / "advert.png");
    // With the plain file gone the UMZ folder can be made, and this comes before the copying that
    // fills it.
    game::FirstStart::CheckRepaintsFolders();
    EXPECT_TRUE(game::FirstStart::InstallShippedLiveries());
    EXPECT_EQ(game::ListLiveryFiles(repaints / "UMZ").size(), 3u) << "tried again and done";
    EXPECT_EQ(game::FilePrefs::GetInt(game::FirstStart::kShippedLiveriesKey, 0), 1);
    EXPECT_TRUE(fs::exists(repaints / "PAZ" / "advert.png"))
        << "until the first complete install, what is missing is copied";

    // Once installed, a livery the player deletes stays deleted.
    fs::remove(repaints / "ELAZ" / "city.png");
    // Having nothing left to do counts as success, so the call returns true although it copies
    // nothing.
    EXPECT_TRUE(game::FirstStart::InstallShippedLiveries());
    EXPECT_FALSE(fs::exists(repaints / "ELAZ" / "city.png"));
}

TEST(IntroClip, TheShippedClipDecodesWithItsSound) {
    eng::OggTheoraReader clip;
    ASSERT_TRUE(trolleysim_test::Succeeded(clip.Open(shelltest::kContent / "video" / "intro.ogv")));
    // Shown full screen: smaller than 640x360 looks soft at 1280x720, and it must be 16:9.
    EXPECT_GE(clip.width(), 640);
    // Multiplied crosswise to stay in whole numbers, where a division would round: 640 x 360 gives
    // 5760 on both sides.
    EXPECT_EQ(clip.width() * 9, clip.height() * 16);
    EXPECT_DOUBLE_EQ(clip.framesPerSecond(), 24.0);
    std::vector<eng::Color32> picture, first;
    int frames = 0;
    // Holds the index of the first pixel in which picture 90, 3.75 seconds in, differs from the
    // opening one. Two equal pictures would give the full pixel count, which the check after the
    // loop rejects.
    int differing = 0;
    while (clip.NextFrame(picture)) {
        // Has to stop the test on failure: the comparison below walks the length of the first
        // picture and would read past the end of a shorter one.
        ASSERT_EQ(picture.size(), static_cast<size_t>(clip.width()) * static_cast<size_t>(clip.height()));
        if (frames == 0)
            first = picture;
        else if (frames == 90)
            differing = static_cast<int>(std::mismatch(first.begin(), first.end(), picture.begin()).first -
                                         first.begin());
        ++frames;
    }
    // At 24 pictures a second the bounds are 2 seconds (48) and 8 seconds (192).
    EXPECT_GE(frames, 48) << "a few seconds of pictures";
    EXPECT_LE(frames, 24 * 8) << "the clip is committed: keep it short";
    EXPECT_LT(differing, static_cast<int>(first.size())) << "the flight moves";
    ASSERT_NE(clip.sound(), nullptr);
    const eng::AudioClip& sound = *clip.sound();
    EXPECT_EQ(sound.frequency(), 44100);
    // Sound and pictures may differ by half a second: 96 pictures last 4.0 seconds, so a sound of
    // 3.5 to 4.5 seconds passes.
    EXPECT_NEAR(sound.length(), frames / 24.0, 0.5);
    const auto loudest = *std::max_element(sound.data().begin(), sound.data().end());
    EXPECT_GT(loudest, 1000) << "the sound is not silent";
}

// Damage to the headers must make Open fail with a message. Damage further on lets the clip open,
// and reading must then come to an end, however many pictures are got out of it.
TEST(IntroClip, ABrokenClipIsRefusedOrEndsEarlyWithoutHarm) {
    trolleysim_test::TempDir dir;
    std::ifstream in(shelltest::kContent / "video" / "intro.ogv", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    } cases[] = {{"empty", "", false},
                 {"not a clip", std::string(5000, 'x'), false},
                 {"headers cut", whole.substr(0, 200), false},
                 {"cut in half", whole.substr(0, whole.size() / 2), true},
                 {"flipped bytes",
                  [&] {
                      // Damage starts a third of the way in, which leaves the headers whole, and
                      // hits every 97th byte from there. The mask is not zero, so each byte it
                      // touches really changes.
                      std::string b = whole;
                      for (size_t i = b.size() / 3; i < b.size(); i += 97)
                          b[i] = static_cast<char>(b[i] ^ 0x5a);
                      return b;
                  }(),
                  true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / "clip.ogv";
        // Each case overwrites the same file. The unnamed stream is closed at the end of this
        // statement, so all bytes are on disk before the reader opens it.
        std::ofstream(file, std::ios::binary) << c.bytes;
        eng::OggTheoraReader clip;
        eng::Result<> opened = clip.Open(file);
        EXPECT_EQ(opened.ok(), c.opens) << opened.error();
        if (!c.opens) {
            EXPECT_FALSE(opened.error().empty());
            continue;
        }
        std::vector<eng::Color32> picture;
        // The limit of 1000 turns a reader that never finishes into a failed check instead of a
        // hanging test; the whole clip has at most 192 pictures.
        int frames = 0;
        while (clip.NextFrame(picture) && frames < 1000) ++frames;
        EXPECT_LT(frames, 1000);
    }
    eng::OggTheoraReader missing;
    EXPECT_FALSE(missing.Open(dir.path() / "none.ogv").ok());
}

struct Skip {
    const char* name;
    const char* script;  // "" waits for the end of the clip
    double within;       // seconds by which the start screen shows
};

class IntroSkip : public ShellTest, public ::testing::WithParamInterface<Skip> {};

// First proves that the intro really runs, with picture, sound and hidden cursor, then ends it and
// expects all of that to be undone.
TEST_P(IntroSkip, ShowsTheStartScreenWhenSkippedOrOver) {
    const Skip& c = GetParam();
    Load("Start");
    run().Run(0.5);
    EXPECT_EQ(Shell()["introPlaying"], true);
    EXPECT_FALSE(Shown("StartScreen"));
    EXPECT_FALSE(eng::Screen::cursorVisible());
    auto* player = world().FindObjectOfType<eng::VideoPlayer>();
    ASSERT_NE(player, nullptr);
    // Half a second at 24 pictures a second is about 12, so more than 5 shows the video advancing
    // and leaves room for a slow start.
    EXPECT_GT(player->frame(), 5);
    // Its sound plays through an audio source of the scene.
    bool sounding = false;
    for (eng::AudioSource* s : world().FindObjectsOfType<eng::AudioSource>())
        sounding = sounding || s->isPlaying();
    EXPECT_TRUE(sounding);
    // Script adds the current run time to each event, so a time of 0 means now, half a second into
    // the intro.
    if (*c.script) Script(c.script);
    EXPECT_TRUE(RunUntil([&] { return Shown("StartScreen"); }, c.within));
    EXPECT_EQ(Shell()["introPlaying"], false);
    EXPECT_TRUE(eng::Screen::cursorVisible());
    // Two more frames pass first, so the sound need not stop in the very frame that shows the
    // start screen.
    run().RunFrames(2);
    for (eng::AudioSource* s : world().FindObjectsOfType<eng::AudioSource>()) EXPECT_FALSE(s->isPlaying());
}

// The skips get 0.2 seconds, far less than what is left of a clip of at least 2 seconds, so the
// clip running out cannot pass for a skip. Only the last case waits for the end.
INSTANTIATE_TEST_SUITE_P(
    Ways, IntroSkip,
    ::testing::Values(Skip{"AnyKey", "0 key Space down\n0.05 key Space up", 0.2},
                      Skip{"Tap", "0 touch 0 300 300 began\n0.02 touch 0 300 300 ended", 0.2},
                      Skip{"MouseClick", "0 click StartUI", 0.2},
                      Skip{"GamepadButton", "0 button Doors down\n0.05 button Doors up", 0.2},
                      Skip{"TheClipEnds", "", 5.0}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- importing a livery file

class Import : public ShellTest {
protected:
    // A shipped picture serves as the contents of the test archives, so the import is given a real
    // PNG. The check for emptiness matters because a file that failed to open would just read as
    // no bytes.
    void SetUp() override {
        ShellTest::SetUp();
        std::ifstream in(shelltest::kContent / "liveries" / "ZiU" / "default.png", std::ios::binary);
        png.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(png.empty());
        fs::create_directories(data_.path() / "Repaints");
        std::ofstream(data_.path() / "Settings.xml") << "<Settings/>";  // the player's own files
        std::ofstream(data_.path() / "Precious.txt") << "keep";
    }
    // The launch file is set through a free function and outlives the fixture; left in place, it
    // would make the next test's start scene import it instead of playing the intro.
    void TearDown() override {
        game::SetLaunchFile({});
        ShellTest::TearDown();
    }
    // Writes the archive to a folder apart from the data folder. Entry names go in exactly as
    // given, which lets a test use names that climb out with "..".
    fs::path Archive(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
        eng::io::ZipWriter w;
        for (auto& [n, b] : entries) w.AddBytes(n, b);
        const fs::path file = outside_.path() / name;
        EXPECT_TRUE(w.WriteTo(file).ok());
        return file;
    }
    // Every file of the data folder outside the livery folder, with its contents (the settings file
    // is the game's own to write: the start stores the screen size there).
    std::map<std::string, std::string> Outside() {
        std::map<std::string, std::string> m;
        for (auto& e : fs::recursive_directory_iterator(data_.path())) {
            const std::string rel = fs::relative(e.path(), data_.path()).generic_string();
            // The rfind calls with position 0 test for a prefix, so everything below the livery
            // folder is left out. Paths were made relative with forward slashes, which keeps the
            // keys alike on every platform.
            if (rel.rfind("Repaints", 0) == 0 || rel.rfind("KVR.log", 0) == 0 || rel == "Settings.xml" ||
                !e.is_regular_file())
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            m[rel] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        // For the archives' folder only the names are recorded, so a file that appears there or
        // goes missing changes the map.
        for (auto& e : fs::recursive_directory_iterator(outside_.path()))
            m["outside/" + e.path().filename().string()] = "";
        return m;
    }
    // Gives an empty string when the box or its text is not there, so a comparison with the
    // expected message fails instead of crashing.
    std::string Message() {
        eng::SceneObject* box = Object("StartUI/ImportMessage");
        eng::Text* t = box ? box->GetComponentInChildren<eng::Text>() : nullptr;
        return t ? t->text : "";
    }
    // The file is set before the scene loads, since the start scene chooses between intro and
    // import as it opens.
    void StartWith(const fs::path& file) {
        game::SetLaunchFile(file);
        Load("Start");
        run().Run(0.3);
    }
    std::string png;
    trolleysim_test::TempDir outside_;
};

TEST_F(Import, AGoodFileLandsItsLiveriesWithoutTheIntro) {
    for (const char* ending : {".kvrlrepaint", ".kvrrepaint"}) {
        SCOPED_TRACE(ending);
        const fs::path file = Archive(std::string("pack") + ending,
                                      {{"Repaints/ZiU/Sunset.png", png}, {"Repaints/PAZ/Blue.png", png}});
        // Taken after the archive is written, otherwise the archive itself would show up as a
        // change.
        const auto before = Outside();
        StartWith(file);
        EXPECT_TRUE(fs::exists(data_.path() / "Repaints" / "ZiU" / "Sunset.png"));
        EXPECT_TRUE(fs::exists(data_.path() / "Repaints" / "PAZ" / "Blue.png"));
        EXPECT_EQ(Shell()["introPlaying"], false);
        EXPECT_TRUE(Shown("ImportMessage"));
        EXPECT_FALSE(Shown("StartScreen"));
        EXPECT_EQ(Message(),
                  game::LocalizationManager::Instance().GetLocalizedValue("перекраскиустановлены"));
        const eng::Json imported = Shell()["import"];
        EXPECT_EQ(imported["ok"], true);
        EXPECT_EQ(imported["installed"].size(), 2u);
        EXPECT_EQ(log.Count(eng::LogLevel::Info, "Перекраски установлены!"), 1);
        EXPECT_EQ(Outside(), before);
        EXPECT_TRUE(fs::exists(file)) << "the opened file is left where it was";
        // The message leads on to the menu.
        Click("StartUI/ImportMessage/Continue");
        EXPECT_TRUE(RunUntilScene("Menu", 2));
        // The log check expects exactly one line per pass; without clearing, the second ending
        // would count 2.
        log.lines.clear();
        // The last pass ended in the menu, so the next one gets a fresh world. The data folder
        // stays, so the second import meets liveries of the same names and must still report 2
        // installed.
        run_ = std::make_unique<eng::HeadlessRun>();
    }
}

// A zip's stored sizes patched to claim a gigabyte: the unpacker must refuse it from the claim alone.
std::string ClaimGigabyte(std::string zip) {
    // Writes 1073741824 at a fixed distance from every occurrence of a record's signature; for a
    // local header at byte 0 that is bytes 22 to 25. Both kinds of record are patched so that they
    // agree on the size. The search length of 4 is given explicitly, and each search resumes
    // behind the last match.
    auto patch = [&](const char* sig, size_t at) {
        for (size_t p = zip.find(sig, 0, 4); p != std::string::npos; p = zip.find(sig, p + 4, 4)) {
            const std::uint32_t g = 1u << 30;
            std::memcpy(&zip[p + at], &g, 4);
        }
    };
    patch("PK\x03\x04", 22);  // local header: uncompressed size
    patch("PK\x01\x02", 24);  // central directory: uncompressed size
    return zip;
}

TEST_F(Import, HostileFilesChangeNothingOutsideTheLiveryFolder) {
    // Really holds one megabyte of zeros; only the claimed size is changed below.
    const fs::path bombFile =
        Archive("bomb.kvrlrepaint", {{"Repaints/ZiU/bomb.png", std::string(1 << 20, '\0')}});
    std::string bomb;
    {
        // Read in a block of its own, so the stream is closed before the same file is written
        // again.
        std::ifstream in(bombFile, std::ios::binary);
        bomb.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::ofstream(bombFile, std::ios::binary) << ClaimGigabyte(bomb);
    const struct {
        const char* name;
        fs::path file;
        bool ok;              // some liveries land
        const char* landsAt;  // "" for none
    } cases[] = {
        {"ZipSlipAbsoluteAndSettings",
         Archive("hostile.kvrlrepaint", {{"../Precious.txt", "gone"},
                                         {"Repaints/../../escaped.png", png},
                                         {"/tmp/absolute.png", png},
                                         {"Settings.xml", "<Settings><language value=\"Evil\"/></Settings>"},
                                         {"Repaints\\ZiU\\back.png", png},
                                         {"Repaints/ZiU/Fine.png", png}}),
         true, "Repaints/ZiU/Fine.png"},
        {"GigabyteBomb", bombFile, false, ""},
        {"WrongEnding", Archive("pack.zip", {{"Repaints/ZiU/Zipped.png", png}}), false, ""},
        {"NotAnArchive",
         [&] {
             // Has the right ending but no zip inside, the reverse of the case before it, where a
             // good archive has the wrong ending. Each must be refused for its own reason.
             const fs::path f = outside_.path() / "junk.kvrlrepaint";
             std::ofstream(f) << "not a zip at all";
             return f;
         }(),
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All archives were built with the table, before the loop, so they are in both snapshots
        // and only what the import does can make a difference.
        const auto before = Outside();
        StartWith(c.file);
        EXPECT_EQ(Outside(), before);
        EXPECT_EQ(Shell()["import"]["ok"], c.ok);
        EXPECT_EQ(Message(), game::LocalizationManager::Instance().GetLocalizedValue(
                                 c.ok ? "перекраскиустановлены" : "перекраскинеустановлены"));
        // Needs a check of its own because Outside leaves the settings file out of its comparison.
        EXPECT_NE(game::FilePrefs::GetString("language", ""), "Evil");
        EXPECT_TRUE(Shown("ImportMessage"));
        EXPECT_EQ(Shell()["introPlaying"], false);
        if (*c.landsAt) {
            EXPECT_TRUE(fs::exists(data_.path() / c.landsAt));
        }
        // Checked in every case, whichever archive holds the entry, because the cases share one
        // data folder and a stray file would remain for the later ones.
        EXPECT_FALSE(fs::exists(data_.path() / "Repaints" / "ZiU" / "bomb.png"));
        EXPECT_FALSE(fs::exists(data_.path() / "Repaints" / "ZiU" / "Zipped.png"));
        EXPECT_FALSE(fs::exists(data_.path() / "escaped.png"));
        EXPECT_FALSE(fs::exists("/tmp/absolute.png"));
        run_ = std::make_unique<eng::HeadlessRun>();
    }
    // The log is not cleared between the cases, so this counts over all of them; the full path in
    // the message ties the single line to the archive with the wrong ending.
    EXPECT_EQ(log.Count(eng::LogLevel::Error, "Не удалось импортировать файл или неподдерживаемый тип: " +
                                                  (outside_.path() / "pack.zip").string()),
              1);
}

}  // namespace
