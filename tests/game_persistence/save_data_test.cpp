// The save file: its exact layout, floats that come back bit for bit, a reader that takes what it
// knows and refuses what is hostile, and the names a save may have.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "game/persistence/SaveData.h"

namespace {

using game::ObjectData;
using game::SaveData;

// Wraps the given elements in the fixed head and tail of a save. The caller supplies the
// indentation and no final line break, since one is added here; the comparison is byte for byte,
// including the UTF-8 byte-order mark.
std::string Body(const std::string& objects) {
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<SaveData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
           "  <FileVersion>2</FileVersion>\n" +
           objects + "\n</SaveData>";
}

TEST(SaveFile, IsWrittenInTheGamesLayoutWithARouteLeftOutWhenThereIsNone) {
    SaveData save;
    // Body() spells out version 2, so raising saveVersion makes this test fail until the expected
    // text follows.
    save.FileVersion = game::saveVersion;
    // The values are set by position: name, position, rotation, route path, waypoint, repaint,
    // coupling, AI and underControl. Reordering the fields of ObjectData would shift them in all
    // these tests.
    save.objects.push_back({"ZiU",
                            {1.5f, 1, -20.25f},
                            {0, 0.5f, 0, 0.75f},
                            "Routes/Route 7",
                            12,
                            "City",
                            std::nullopt,
                            std::nullopt,
                            false});
    // Absent and empty differ: the missing route leaves its element out, while the empty repaint
    // is written as an empty element. The waypoint is written as -1 even without a route.
    save.objects.push_back(
        {"PAZ", {0, 0, 0}, {0, 0, 0, 1}, std::nullopt, -1, "", std::nullopt, std::nullopt, false});
    auto bytes = game::WriteSaveFile(save);
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string want = Body(
        "  <objects>\n"
        "    <ObjectData>\n"
        "      <name>ZiU</name>\n"
        "      <position>\n        <x>1.5</x>\n        <y>1</y>\n        <z>-20.25</z>\n      </position>\n"
        "      <rotation>\n        <x>0</x>\n        <y>0.5</y>\n        <z>0</z>\n        <w>0.75</w>\n"
        "      </rotation>\n"
        "      <pathToPathObject>Routes/Route 7</pathToPathObject>\n"
        "      <currentWaypoint>12</currentWaypoint>\n"
        "      <repaint>City</repaint>\n"
        "    </ObjectData>\n"
        "    <ObjectData>\n"
        "      <name>PAZ</name>\n"
        "      <position>\n        <x>0</x>\n        <y>0</y>\n        <z>0</z>\n      </position>\n"
        "      <rotation>\n        <x>0</x>\n        <y>0</y>\n        <z>0</z>\n        <w>1</w>\n"
        "      </rotation>\n"
        "      <currentWaypoint>-1</currentWaypoint>\n"
        "      <repaint />\n"
        "    </ObjectData>\n"
        "  </objects>");
    EXPECT_EQ(bytes.value(), want);

    SaveData empty;
    empty.FileVersion = 2;
    // A save without vehicles still has its objects element, just an empty one.
    EXPECT_EQ(game::WriteSaveFile(empty).value(), Body("  <objects />"));
}

TEST(SaveFile, FloatsComeBackBitForBit) {
    // Values that a short decimal form tends to lose: neighbours such as the float just above 1,
    // which takes nine digits to tell apart, the smallest and largest magnitudes, the sign of zero
    // and the infinities. 16777217 is 2^24 + 1, which a float cannot hold, so the literal itself
    // is already 16777216.
    const float tricky[] = {0.1f,
                            1.0f / 3,
                            16777217.0f,
                            123456.79f,
                            1e-7f,
                            -2.5e-38f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::nextafter(1.0f, 2.0f),
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : tricky) {
        SaveData save;
        save.FileVersion = 2;
        // The y coordinate gets the negated value, so both signs go through the file in each
        // round.
        save.objects.push_back(
            {"ZiU", {v, -v, v}, {v, v, v, v}, std::nullopt, -1, "", std::nullopt, std::nullopt, false});
        auto back = game::ReadSaveFile(game::WriteSaveFile(save).value());
        ASSERT_TRUE(back) << back.error();
        ASSERT_EQ(back.value().objects.size(), 1u);
        const ObjectData& o = back.value().objects[0];
        // Bits are compared because == would accept 0 for -0 and so miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(o.position.x), std::bit_cast<std::uint32_t>(v)) << v;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(o.position.y), std::bit_cast<std::uint32_t>(-v)) << v;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(o.rotation.w), std::bit_cast<std::uint32_t>(v)) << v;
    }
    // NaN is tested apart: the file holds just the word NaN, so the exact bits are not promised,
    // only that the value is still no number.
    SaveData nan;
    nan.FileVersion = 2;
    nan.objects.push_back({"ZiU",
                           {std::nanf(""), 0, 0},
                           {0, 0, 0, 1},
                           std::nullopt,
                           -1,
                           "",
                           std::nullopt,
                           std::nullopt,
                           false});
    std::string text = game::WriteSaveFile(nan).value();
    EXPECT_NE(text.find("<x>NaN</x>"), std::string::npos);
    EXPECT_TRUE(std::isnan(game::ReadSaveFile(text).value().objects[0].position.x));
}

// The input has its elements out of order, unknown ones at three levels and spaces around a
// number. The objects element inside Extra must not be taken for the real list, as it is not a
// direct child of the root.
TEST(SaveFile, ReadingTakesElementsByNameSkipsUnknownOnesAndDefaultsMissingOnes) {
    const std::string text =
        "<SaveData><Extra><objects/></Extra><objects>"
        "<Note>hello</Note>"
        "<ObjectData><repaint>Wrap</repaint><name>UMZ</name><future>1</future>"
        "<position><z>3</z><x>1</x></position><currentWaypoint> 7 </currentWaypoint></ObjectData>"
        "<ObjectData/>"
        "</objects><FileVersion>2</FileVersion></SaveData>";
    auto read = game::ReadSaveFile(text);
    ASSERT_TRUE(read) << read.error();
    const SaveData& s = read.value();
    EXPECT_EQ(s.FileVersion, 2);
    // The empty ObjectData counts as a vehicle, while Note, an unknown element in the list, does
    // not.
    ASSERT_EQ(s.objects.size(), 2u);
    EXPECT_EQ(s.objects[0].name, "UMZ");
    EXPECT_EQ(s.objects[0].repaint, "Wrap");
    EXPECT_EQ(s.objects[0].position.x, 1);
    // The position has no y, and a missing part is read as 0. A coupling point is treated more
    // strictly, as a later test shows.
    EXPECT_EQ(s.objects[0].position.y, 0);
    EXPECT_EQ(s.objects[0].position.z, 3);
    EXPECT_EQ(s.objects[0].currentWaypoint, 7);
    EXPECT_FALSE(s.objects[0].pathToPathObject.has_value());
    // Nothing given: every field at its default, the rotation all zero (the load refuses that pose).
    EXPECT_EQ(s.objects[1].name, "");
    // A missing waypoint reads as 0, not as the -1 the vehicles without a route are saved with
    // above.
    EXPECT_EQ(s.objects[1].currentWaypoint, 0);
    EXPECT_EQ(s.objects[1].rotation.w, 0);

    auto noVersion = game::ReadSaveFile("<SaveData><objects/></SaveData>");
    ASSERT_TRUE(noVersion);
    // A file without a version is still readable and reports 0, which leaves it to the caller to
    // judge.
    EXPECT_EQ(noVersion.value().FileVersion, 0);
    // UTF-16 files read as well as UTF-8 ones.
    std::string utf16 = "\xFF\xFE";
    // The text is pure ASCII, so each character becomes its own byte followed by a zero byte,
    // which is UTF-16LE and fits the mark FF FE in front.
    for (char c : std::string("<SaveData><FileVersion>2</FileVersion></SaveData>")) utf16 += {c, '\0'};
    auto wide = game::ReadSaveFile(utf16);
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ(wide.value().FileVersion, 2);
}

TEST(SaveFile, HostileOrDamagedFilesAreRefusedWithTheReason) {
    // Fully expanded, lol3 would be 10 times 10, so 100 copies of "lol". The expected reason is
    // the DTD, not the size, so the file is refused for the declaration itself.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<SaveData><FileVersion>2</FileVersion><objects><ObjectData><name>&lol3;</name></ObjectData>"
        "</objects></SaveData>";
    std::string deep = "<SaveData>";
    // The tags are balanced, so the depth is the one thing wrong here. Unknown elements are
    // normally skipped, yet the limit on nesting holds for them too.
    for (int i = 0; i < 200; ++i) deep += "<a>";
    for (int i = 0; i < 200; ++i) deep += "</a>";
    deep += "</SaveData>";
    struct Case {
        const char* what;
        std::string bytes;
        // An empty string is found in every text, so those cases check only that the file is
        // refused with some message.
        const char* reason;  // part of the message
    } cases[] = {
        {"not XML", "this is not a save", ""},
        {"a DTD", "<!DOCTYPE SaveData SYSTEM \"file:///etc/passwd\"><SaveData/>", "DTD"},
        {"a billion laughs", laughs, "DTD"},
        {"another root", "<Settings><FileVersion>2</FileVersion></Settings>", "SaveData"},
        {"two roots", "<SaveData/><SaveData/>", "root"},
        {"cut short", "<SaveData><FileVersion>2</FileVersion><objects><ObjectData><name>Zi", ""},
        {"a word for a number",
         "<SaveData><objects><ObjectData><position><x>far</x></position>"
         "</ObjectData></objects></SaveData>",
         "position x"},
        {"a waypoint past 32 bits",
         "<SaveData><objects><ObjectData><currentWaypoint>99999999999"
         "</currentWaypoint></ObjectData></objects></SaveData>",
         "currentWaypoint"},
        {"nested without end", deep, "deeper"},
        {"too large", "<SaveData>" + std::string(game::kMaxSaveBytes, ' ') + "</SaveData>", "larger"},
        {"invalid UTF-8",
         "<SaveData><objects><ObjectData><name>\xC3\x28</name></ObjectData></objects></SaveData>", ""},
    };
    for (const Case& c : cases) {
        auto read = game::ReadSaveFile(c.bytes);
        EXPECT_FALSE(read) << c.what;
        EXPECT_FALSE(read.error().empty()) << c.what;
        EXPECT_NE(read.error().find(c.reason), std::string::npos) << c.what << ": " << read.error();
    }
}

// The vehicles pair up as 1 behind 0 and 3 behind 2. The leader is the position in the saved list
// counted from 0, so changing the order of the list without changing the leaders would couple the
// wrong vehicles.
TEST(SaveFile, CouplingsAreWrittenAfterTheOldElementsAndComeBackWhole) {
    using game::Coupling;
    SaveData save;
    save.FileVersion = 2;
    save.objects.push_back(
        {"KTG-1", {0, 1, 0}, {0, 0, 0, 1}, std::nullopt, -1, "", std::nullopt, std::nullopt, false});
    // A tow needs no more than its kind and leader; the three points stay at zero and are not
    // written.
    save.objects.push_back({"ZiU-5",
                            {0, 1, 12},
                            {0, 0, 0, 1},
                            std::nullopt,
                            -1,
                            "",
                            Coupling{Coupling::Kind::Tow, 0, {}, {}, {}},
                            std::nullopt,
                            false});
    save.objects.push_back(
        {"ZiU", {5, 1, 0}, {0, 0, 0, 1}, "Routes/2", 4, "", std::nullopt, std::nullopt, false});
    // A train carries its points as well: anchor, connected anchor and steer point, each with all
    // three parts.
    save.objects.push_back(
        {"ZiU",
         {5, 1, 13.1f},
         {0, 0, 0, 1},
         std::nullopt,
         -1,
         "",
         Coupling{Coupling::Kind::Train, 2, {0, -0.45f, 6.4f}, {0, -0.45f, -1.9f}, {0, -0.45f, 6.4f}},
         std::nullopt,
         false});
    const std::string text = game::WriteSaveFile(save).value();
    // A tow names its truck; a train its leading car and the three points of its coupling.
    EXPECT_NE(text.find("      <repaint />\n"
                        "      <coupledTo>\n"
                        "        <kind>Tow</kind>\n"
                        "        <leader>0</leader>\n"
                        "      </coupledTo>\n"
                        "    </ObjectData>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("        <kind>Train</kind>\n"
                        "        <leader>2</leader>\n"
                        "        <anchor>\n          <x>0</x>\n          <y>-0.45</y>\n          <z>6.4</z>\n"
                        "        </anchor>\n"),
              std::string::npos)
        << text;
    auto back = game::ReadSaveFile(text);
    ASSERT_TRUE(back) << back.error();
    // Stops the test on a wrong count, since the loop below indexes both lists alike.
    ASSERT_EQ(back.value().objects.size(), save.objects.size());
    for (std::size_t i = 0; i < save.objects.size(); ++i)
        EXPECT_EQ(back.value().objects[i], save.objects[i]) << i;
}

// AI has three states: true, false and not given. A given value is written even when false, and an
// absent one leaves no element, as the first layout test shows. The control flag is a plain bool
// and is written only when true.
TEST(SaveFile, WhoDrivesAndWhichVehicleIsUnderControlAreKeptAndOlderSavesLackThem) {
    SaveData save;
    save.FileVersion = 2;
    save.objects.push_back({"ZiU", {0, 1, 0}, {0, 0, 0, 1}, std::nullopt, -1, "", std::nullopt, true, false});
    save.objects.push_back({"PAZ", {5, 1, 0}, {0, 0, 0, 1}, std::nullopt, -1, "", std::nullopt, false, true});
    save.objects.push_back(
        {"UMZ", {9, 1, 0}, {0, 0, 0, 1}, std::nullopt, -1, "", std::nullopt, false, false});
    const std::string text = game::WriteSaveFile(save).value();
    // After every element an older game knows, so that it reads the rest as before.
    EXPECT_NE(text.find("      <repaint />\n"
                        "      <AI>false</AI>\n"
                        "      <underControl>true</underControl>\n"
                        "    </ObjectData>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("<underControl>false"), std::string::npos) << "only the one under control says so";
    auto back = game::ReadSaveFile(text);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back.value().objects.size(), save.objects.size());
    for (std::size_t i = 0; i < save.objects.size(); ++i)
        EXPECT_EQ(back.value().objects[i], save.objects[i]) << i;

    struct Case {
        const char* what;
        std::string inner;
        std::optional<bool> ai;
        bool underControl;
        bool readable;
    } const cases[] = {
        {"an older save", "", std::nullopt, false, true},
        {"driven by hand", "<AI>false</AI>", false, false, true},
        {"as digits, spaced", "<AI> 1 </AI><underControl>1</underControl>", true, true, true},
        {"said not under control", "<underControl>false</underControl>", std::nullopt, false, true},
        {"a word that is no boolean", "<AI>maybe</AI>", std::nullopt, false, false},
        {"an empty control flag", "<underControl/>", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto read =
            game::ReadSaveFile("<SaveData><FileVersion>2</FileVersion><objects><ObjectData><name>ZiU</name>" +
                               c.inner + "</ObjectData></objects></SaveData>");
        // The cast is needed because the two sides are compared as plain bools. The message is
        // built only on failure, and error() is asked for only when the read did fail.
        ASSERT_EQ(static_cast<bool>(read), c.readable) << (read ? std::string() : read.error());
        if (!read) {
            // The message counts vehicles from 1, whereas the leader of a coupling counts from 0.
            EXPECT_NE(read.error().find("vehicle 1"), std::string::npos) << read.error();
            continue;
        }
        EXPECT_EQ(read.value().objects.at(0).AI, c.ai);
        EXPECT_EQ(read.value().objects.at(0).underControl, c.underControl);
    }
}

// Two outcomes are kept apart. A coupling that reads well but is of an unknown kind or incomplete
// is dropped, and the vehicle stays; a number that cannot be parsed makes the whole file
// unreadable.
TEST(SaveFile, ACouplingThisGameCannotMakeIsLeftOutAndItsVehicleLoadsFree) {
    auto coupling = [](const std::string& inner) {
        return game::ReadSaveFile(
            "<SaveData><FileVersion>2</FileVersion><objects><ObjectData><name>ZiU</name>"
            "<coupledTo>" +
            inner + "</coupledTo></ObjectData></objects></SaveData>");
    };
    // A complete set of valid points, so that the cases using it fail for the reason they name and
    // not for a missing point.
    const std::string points =
        "<anchor><x>0</x><y>0</y><z>6</z></anchor><connectedAnchor><x>0</x><y>0</y><z>-2</z></"
        "connectedAnchor>"
        "<steerPoint><x>0</x><y>0</y><z>6</z></steerPoint>";
    struct Case {
        const char* what;
        // The last case lacks only the z of its anchor. In a vehicle's position that would read as
        // 0, but here it costs the vehicle its coupling.
        std::string inner;
    } const leftOut[] = {
        {"a kind of a later game", "<kind>Tram</kind><leader>0</leader>" + points},
        {"no kind", "<leader>0</leader>" + points},
        {"no leader", "<kind>Tow</kind>"},
        {"a train without its points", "<kind>Train</kind><leader>0</leader>"},
        {"a train with a point short of a part",
         "<kind>Train</kind><leader>0</leader><anchor><x>0</x><y>0</y></anchor>"
         "<connectedAnchor><x>0</x><y>0</y><z>-2</z></connectedAnchor><steerPoint><x>0</x><y>0</y><z>6</z>"
         "</steerPoint>"},
    };
    for (const Case& c : leftOut) {
        auto read = coupling(c.inner);
        ASSERT_TRUE(read) << c.what << ": " << read.error();
        EXPECT_FALSE(read.value().objects.at(0).coupledTo.has_value()) << c.what;
    }
    // Elements it does not know inside the coupling are skipped like any others.
    auto extra = coupling("<kind>Tow</kind><slack>2</slack><leader> 3 </leader>");
    ASSERT_TRUE(extra) << extra.error();
    ASSERT_TRUE(extra.value().objects.at(0).coupledTo.has_value());
    // The spaces around the number are ignored. The file holds a single vehicle, yet leader 3 is
    // returned as given: reading does not check that it points at an entry of the list.
    EXPECT_EQ(extra.value().objects[0].coupledTo->leader, 3);
    // A number that is none is a damaged file, as anywhere else in it.
    for (const std::string& bad : {std::string("<kind>Tow</kind><leader>first</leader>"),
                                   "<kind>Train</kind><leader>0</leader><anchor><x>0</x><y>low</y><z>6</z>"
                                   "</anchor>" +
                                       points.substr(points.find("<connectedAnchor>"))}) {
        // In the second text the points after the anchor are taken from the valid set, so the word
        // "low" is its only fault.
        auto read = coupling(bad);
        ASSERT_FALSE(read) << bad;
        EXPECT_NE(read.error().find("vehicle 1"), std::string::npos) << read.error();
    }
}

// Names are judged for use as file names on Windows as well, which explains the refused
// punctuation, the edges and the device names. A name with two faults reports one: "../x" begins
// with a dot, but the slash decides and gives BadCharacter.
TEST(SaveNames, OnlySafeNamesPassAndEachRefusalHasItsReason) {
    using F = game::SaveNameFault;
    struct Case {
        // A std::string and not a C string, because one case has a zero byte inside: "nul", the
        // zero and "byte" make the 8 given there.
        std::string name;
        F fault;
    } cases[] = {
        {"Evening rush", F::None},
        {"depot_2 (v1.5) + spare", F::None},
        {"\xD0\x9C\xD0\xBE\xD0\xB9 \xD0\xBF\xD0\xB0\xD1\x80\xD0\xBA", F::None},  // "Мой парк"
        {std::string(64, 'a'), F::None},
        {"", F::Empty},
        {std::string(65, 'a'), F::TooLong},
        {std::string(300, 'x'), F::TooLong},
        {std::string(64, 'a') + "\xD1\x8F", F::TooLong},  // 65 characters, one of them two bytes
        {"../x", F::BadCharacter},
        {"a/b", F::BadCharacter},
        {"a\\b", F::BadCharacter},
        {"C:x", F::BadCharacter},
        {"what?", F::BadCharacter},
        {"a*b", F::BadCharacter},
        {"<b>", F::BadCharacter},
        {"a|b", F::BadCharacter},
        {"say \"hi\"", F::BadCharacter},
        {"tab\there", F::BadCharacter},
        {"line\nbreak", F::BadCharacter},
        {std::string("nul\0byte", 8), F::BadCharacter},
        {"bell\x07", F::BadCharacter},
        {"del\x7F", F::BadCharacter},
        {"c1\xC2\x85", F::BadCharacter},               // NEL
        {"flip\xE2\x80\xAEtxt.exe", F::BadCharacter},  // right-to-left override
        {"zero\xE2\x80\x8Bwidth", F::BadCharacter},    // zero-width space
        {"bad\xFF utf8", F::BadCharacter},
        {" lead", F::BadEdge},
        {"trail ", F::BadEdge},
        {".hidden", F::BadEdge},
        {"dot.", F::BadEdge},
        {".", F::BadEdge},
        {"..", F::BadEdge},
        {"CON", F::Reserved},
        {"con", F::Reserved},
        {"Nul.backup", F::Reserved},
        {"COM1", F::Reserved},
        {"lpt9", F::Reserved},
        {"PRN", F::Reserved},
        {"AUX", F::Reserved},
        {"CONSOLE", F::None},
        {"COM10", F::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::CheckSaveName(c.name), c.fault) << "\"" << c.name << "\"";
        // Ties the two functions together: a fault has a text key, and None has an empty one. A
        // new fault needs a key of its own and a case in the list above, or this check does not
        // reach it.
        EXPECT_EQ(game::SaveNameFaultKey(c.fault).empty(), c.fault == F::None) << c.name;
    }
}

}  // namespace
