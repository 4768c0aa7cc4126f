// Input scripts: every kind of event read as written, every bad line refused with its number, and
// the events after a pause come as timed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/world.h"
#include "engine/runner/headless.h"
#include "engine/runner/input_script.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

using eng::InputEvent;
using eng::InputScript;

namespace {

// Parse must return the events sorted by time, not in the order written. The script starts with a
// key release at 2.0, yet the press at 0.5 has to come out as event 0. Every kind of event appears
// at least once, and the indices below follow the sorted order.
TEST(InputScript, ReadsEveryKindOfEventInTimeOrder) {
    InputScript s;
    // Twelve lines give ten events, because the comment line and the blank one yield none. A
    // comment may also follow an event on its line, as after the first key press and the typed
    // text.
    ASSERT_TRUE(
        trolleysim_test::Succeeded(s.Parse("# a comment line\n"
                                           "2.0  key T up\n"
                                           "0.5  key T down     # raise the poles\n"
                                           "\n"
                                           "1.0  axis Vertical -0.5\n"
                                           "1.0  button Brake down\n"
                                           "3    touch 255 640 360 began\n"
                                           "3.5  touch 0 1.5 2 moved\n"
                                           "4    touch 7 0 0 ended\n"
                                           "5    accel 0.3 -1 0\n"
                                           "6    text  Evening   run  # typed\n"
                                           "7    click \"Menu/Dropdown List/Item 2: 9\"\n")));
    const auto& e = s.events();
    // An assert rather than an expectation: the indices up to 9 below would otherwise read past
    // the end of a shorter list.
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0].kind, InputEvent::Kind::Key);
    EXPECT_EQ(e[0].time, 0.5);
    EXPECT_TRUE(e[0].down);
    // Sorted first, but written on the third line. An event keeps its place in the source,
    // counting the comment above it.
    EXPECT_EQ(e[0].line, 3);
    // Equal times keep the file's order.
    EXPECT_EQ(e[1].kind, InputEvent::Kind::Axis);
    EXPECT_EQ(e[1].name, "Vertical");
    EXPECT_FLOAT_EQ(e[1].value, -0.5f);
    EXPECT_EQ(e[2].kind, InputEvent::Kind::Button);
    EXPECT_EQ(e[3].kind, InputEvent::Kind::Key);
    EXPECT_FALSE(e[3].down);
    // 255 is the highest id accepted; the next test has 256 refused.
    EXPECT_EQ(e[4].touchId, eng::kMaxTouchId);
    EXPECT_EQ(e[4].phase, eng::TouchPhase::Began);
    EXPECT_FLOAT_EQ(e[4].vec.x, 640);
    EXPECT_EQ(e[5].phase, eng::TouchPhase::Moved);
    EXPECT_EQ(e[6].phase, eng::TouchPhase::Ended);
    EXPECT_EQ(e[7].kind, InputEvent::Kind::Accel);
    EXPECT_FLOAT_EQ(e[7].vec.y, -1);
    EXPECT_EQ(e[8].kind, InputEvent::Kind::Text);
    // The run of spaces between the words shrinks to one, and those before the comment are
    // dropped.
    EXPECT_EQ(e[8].name, "Evening run");
    // A path in double quotes: its objects' names may hold spaces.
    EXPECT_EQ(e[9].kind, InputEvent::Kind::Click);
    // The quotes are gone, while the spaces, the slashes and the colon inside them stay.
    EXPECT_EQ(e[9].name, "Menu/Dropdown List/Item 2: 9");
}

// Each case differs in one line only, set between good ones, so a refusal can only come from that
// line.
TEST(InputScript, EveryBadLineIsRefusedWithItsNumberAndNothingIsKept) {
    struct Case {
        const char* line;
        // A fragment that tells which check refused the line. A touch with a wrong phase must list
        // the phases, while one with a value missing must show the usage of the whole event.
        const char* messagePart;
    } cases[] = {
        {"abc key T down", "bad time"},
        {"-1 key T down", "bad time"},
        {"1e999 key T down", "bad time"},
        {"nan key T down", "bad time"},
        {"1", "missing event kind"},
        {"1 jump", "unknown event kind"},
        {"1 key Nope down", "unknown key"},
        {"1 key T sideways", "down or up"},
        {"1 key T", "key <KeyName>"},
        {"1 axis Vertical", "axis <AxisName>"},
        {"1 axis Vertical lots", "axis <AxisName>"},
        {"1 axis Vertical 1e300", "axis <AxisName>"},  // no float holds it
        {"1 button Brake", "button <ButtonName>"},
        {"1 button Brake pressed", "down or up"},
        {"1 touch 2147483648 1 1 began", "touch id"},  // the cast of 2^31 to int is undefined
        {"1 touch 1e10 1 1 began", "touch id"},
        {"1 touch 256 1 1 began", "touch id"},
        {"1 touch -1 1 1 began", "touch id"},
        {"1 touch 1.5 1 1 began", "touch id"},
        {"1 touch 0x1 1 1 began", "touch id"},
        {"1 touch 0 1 1 lifted", "began, moved or ended"},
        {"1 touch 0 1 began", "touch <id>"},
        {"1 touch 0 1e39 1 began", "touch <id>"},
        {"1 accel 0 0", "accel <x>"},
        {"1 accel 0 0 -1e300", "accel <x>"},
        {"1 text", "text <words>"},
        {"1 text   # only a comment", "text <words>"},
        {"1 click", "click <ObjectPath>"},
        {"1 click  # nothing to click", "click <ObjectPath>"},
        {"1 click Menu/Dropdown List", "click <ObjectPath>"},
        {"1 click \"Menu/Dropdown List", "click <ObjectPath>"},
        {"1 click \"Menu/Dropdown\" List\"", "click <ObjectPath>"},
        {"1 click \"\"", "click <ObjectPath>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new script for each case, so that the empty list checked at the end cannot be a
        // leftover of the case before.
        InputScript s;
        // The bad line is the third: the number must be the line's, counting comments and blanks.
        eng::Result<> parsed = s.Parse(std::string("0 key T down\n# note\n") + c.line + "\n4 key T up\n");
        EXPECT_FALSE(parsed);
        const std::string& error = parsed.error();
        // Searching backwards from position 0 can only match at the very start, so this demands
        // the line number as a prefix.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
        EXPECT_TRUE(s.events().empty());
    }
}

// One script object goes through all the refusals and then loads a good file, which shows that a
// failed load leaves it usable.
TEST(InputScript, FilesThatAreNotScriptsAreRefused) {
    trolleysim_test::TempDir dir;
    InputScript s;
    // Loads the file, expects a refusal and returns its text. The check is an EXPECT because
    // gtest's ASSERT macros return without a value and so cannot stand in a lambda that returns a
    // string.
    auto refusal = [&](const std::filesystem::path& file) {
        eng::Result<> loaded = s.LoadFile(file.string());
        EXPECT_FALSE(loaded) << file;
        return loaded.error();
    };
    EXPECT_NE(refusal(dir.path()).find("folder"), std::string::npos) << refusal(dir.path());
    EXPECT_NE(refusal(dir.path() / "missing.txt").find("cannot be opened"), std::string::npos);

    const auto big = dir.path() / "big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        std::string comment(1 << 20, '#');
        comment.back() = '\n';
        // The shift counts the limit in whole MiB and the loop runs once more than that, so the
        // file exceeds the limit whatever its value: 4 MiB would give 5 blocks. Every block is one
        // valid comment line, which leaves size as the only ground for refusal.
        for (std::size_t i = 0; i <= eng::kMaxInputScriptBytes >> 20; ++i) out << comment;
    }
    EXPECT_NE(refusal(big).find("larger than"), std::string::npos) << refusal(big);

    // A bad line is named with its file, and nothing of the file is taken.
    const auto bad = dir.path() / "bad.txt";
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is loaded.
    std::ofstream(bad) << "0.5 key T down\n1.0 kye T up\n";
    EXPECT_EQ(refusal(bad), bad.string() + ": line 2: unknown event kind 'kye'");
    EXPECT_TRUE(s.events().empty());

    const auto good = dir.path() / "good.txt";
    std::ofstream(good) << "0.5 key T down\n";
    EXPECT_TRUE(trolleysim_test::Succeeded(s.LoadFile(good.string())));
    EXPECT_EQ(s.events().size(), 1u);
}

// Stands for a pause menu: P stops game time, the next P lets it run again.
class PauseKey : public eng::Component {
public:
    // Relies on Update being called while the time scale is 0; otherwise the second P could not
    // end the pause.
    void Update() override {
        eng::TimeState& t = world().time();
        if (world().input().GetKeyDown(eng::Key::P)) t.timeScale = t.timeScale == 0.0f ? 1.0f : 0.0f;
    }
};

// Events are timed by the run's clock, which goes on during a pause. On game time, which stops at
// 0.5, the second P at 1.5 would never come and the run would stay paused.
TEST(InputScript, EventsAfterAPauseComeOnTheRunsClock) {
    eng::HeadlessRun run;
    run.world().CreateObject("Pause")->AddComponent<PauseKey>();
    ASSERT_TRUE(
        run.input().Parse("0.5 key P down\n0.55 key P up\n"  // pause
                          "1.5 key P down\n1.55 key P up\n"  // resume after a second of pause
                          "2.0 key X down\n"));
    struct {
        double until;  // on the run's clock
        // Game time lacks the one second of pause between 0.5 and 1.5, so 1.6 on the run's clock
        // is 0.6 here and 2.1 is 1.1.
        double gameTime;
        bool paused, x;
    } checks[] = {{1.0, 0.5, true, false}, {1.6, 0.6, false, false}, {2.1, 1.1, false, true}};
    const double frame = run.frameStep();
    for (const auto& c : checks) {
        SCOPED_TRACE(c.until);
        // Run takes a duration, not an end time. Subtracting the time actually reached keeps the
        // rounding to whole frames from adding up over the three checks.
        run.Run(c.until - run.runTime());
        EXPECT_NEAR(run.runTime(), c.until, frame);
        // Twice the tolerance of the run's clock, since the pause too begins and ends on whole
        // frames.
        EXPECT_NEAR(run.time(), c.gameTime, 2 * frame) << "game time stands still only while paused";
        EXPECT_EQ(run.world().time().timeScale == 0.0f, c.paused);
        EXPECT_EQ(run.world().input().GetKey(eng::Key::X), c.x);
    }
}

}  // namespace
