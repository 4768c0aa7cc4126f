// Reading and writing single fields: every accepted form, every refusal with the field named.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/field_dump.h"
#include "engine/scene/field_io.h"
#include "tests/engine_scene/scene_test_util.h"

using eng::Json;
using namespace scenetest;

namespace {

// Reads the text over the values the probe already holds, with a new context for each call. A
// refusal is not caught here, so it leaves as an exception and fails the test.
void ReadProbe(Probe& p, const char* text) {
    eng::ReadContext ctx;
    eng::ReadRecord(Json::parse(text), p, ctx);
}

// Returns the message of the refusal, or an empty string if the text was accepted. Only FieldError
// is caught, so other exceptions still fail the test instead of passing for a refusal.
std::string ReadError(const char* text) {
    Probe p;
    eng::ReadContext ctx;
    try {
        eng::ReadRecord(Json::parse(text), p, ctx);
    } catch (const eng::FieldError& e) {
        return e.what();
    }
    return "";
}

// A quaternion and its negative are the same rotation, with a dot product of -1 instead of 1,
// hence the absolute value. The test only makes sense for quaternions of unit length.
bool Near(eng::Quaternion a, eng::Quaternion b) {
    return std::fabs(eng::Quaternion::Dot(a, b)) > 0.99999f;
}

}  // namespace

TEST(SceneFieldRead, AlternativeFormsOfMathsTypes) {
    Probe p;
    // The object forms name just some components; the rest must keep what the new probe started
    // with.
    ReadProbe(p, R"({"v3": {"x": 1, "z": 3}, "v2": {"y": 4}, "v4": {"w": 2},
                           "q": {"euler": [0, 90, 0]}, "color": [1, 0, 0], "rect": {"width": 5,
                               "height": 6}})");
    EXPECT_EQ(p.v3, (eng::Vector3{1, 0, 3}));  // y not given: kept
    EXPECT_EQ(p.v2, (eng::Vector2{0, 4}));
    EXPECT_EQ(p.v4, (eng::Vector4{0, 0, 0, 2}));
    EXPECT_TRUE(Near(p.q, eng::Quaternion::Euler(0, 90, 0)));
    EXPECT_EQ(p.color, (eng::Color{1, 0, 0, 1}));  // three values: opaque
    EXPECT_EQ(p.rect, (eng::Rect{0, 0, 5, 6}));

    // A second probe, so that the values read above cannot fill in for something this text leaves
    // out.
    Probe q;
    ReadProbe(q, R"({"q": {"x": 0, "y": 0, "z": 1, "w": 0}, "color": {"g": 1, "a": 0.5}})");
    EXPECT_EQ(q.q, (eng::Quaternion{0, 0, 1, 0}));
    // Red and blue are not named and stay at the probe's 0; alpha is given here, so it is not the
    // opaque value of the three-number form.
    EXPECT_EQ(q.color, (eng::Color{0, 1, 0, 0.5f}));
}

TEST(SceneFieldRead, NumbersEnumsAndOnlyNamedFieldsChange) {
    Probe p;
    p.s = "kept";
    p.i = 5;
    eng::ReadContext ctx;
    // Names starting with an underscore may serve as notes, as here, while another unknown name is
    // refused (see "nosuch" below). Season takes its number, 1 being Autumn; mode takes numbers
    // only.
    eng::ReadRecord(Json::parse(R"({"i": 3.0, "mode": 3, "season": 1, "_note": "ignored", "byte": 0})"), p,
                    ctx);
    EXPECT_EQ(p.i, 3);  // a float with an integral value is accepted
    EXPECT_EQ(p.mode, Mode::Slow);
    EXPECT_EQ(p.season, Season::Autumn);
    EXPECT_EQ(p.s, "kept");
    // A named enum may be given by name or by number, even mixed within one list: 2 is Winter.
    eng::ReadRecord(Json::parse(R"({"season": "Winter", "seasons": ["Summer", 2]})"), p, ctx);
    EXPECT_EQ(p.season, Season::Winter);
    EXPECT_EQ(p.seasons, (std::vector<Season>{Season::Summer, Season::Winter}));
}

// The length of the JSON array sets the length of the vector, while elements that remain are
// patched, not rebuilt. Three axes and a list of two leave the first two.
TEST(SceneFieldRead, VectorsResizeAndPatchElementsInPlace) {
    Probe p;
    p.companion.axes = {{"Horizontal", -1, 1, false}, {"Vertical", -1, 1, true}, {"Extra", 0, 0, false}};
    eng::ReadContext ctx;
    // The first element changes only its max and the second, an empty object, changes nothing, so
    // name and invert must survive from the values set above.
    eng::ReadRecord(Json::parse(R"({"companion": {"axes": [{"max": 5}, {}]}})"), p, ctx);
    ASSERT_EQ(p.companion.axes.size(), 2u);
    EXPECT_EQ(p.companion.axes[0].name, "Horizontal");
    EXPECT_EQ(p.companion.axes[0].max, 5);
    EXPECT_TRUE(p.companion.axes[1].invert);
}

TEST(SceneFieldRead, WrongTypesNameTheField) {
    struct Case {
        const char* json;
        // The full path down to the faulty value, with indices, as in companion.axes[1].min. It is
        // empty for an unknown name at the top level, where no enclosing field exists to be named.
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {R"({"b": 1})", "b", "expected true or false, got an integer"},
        {R"({"i": 1.5})", "i", "expected an integer"},
        {R"({"i": "3"})", "i", "expected an integer, got a string"},
        {R"({"i": 3000000000})", "i", "out of range"},
        {R"({"byte": 256})", "byte", "out of range 0..255"},
        {R"({"byte": -1})", "byte", "out of range"},
        {R"({"f": "fast"})", "f", "expected a number, got a string"},
        {R"({"f": 1e300})", "f", "too large for a float"},
        {R"({"s": 5})", "s", "expected a string"},
        {R"({"season": "Spring"})", "season", "unknown value \"Spring\" (one of: Summer, Autumn, Winter)"},
        {R"({"season": 3})", "season", "out of range 0..2"},
        {R"({"mode": "Fast"})", "mode", "expected an integer"},
        {R"({"v3": [1, 2]})", "v3", "expected an array of 3 numbers, got 2"},
        {R"({"v3": {"x": 1, "w": 2}})", "v3", "unknown field \"w\""},
        {R"({"v3": [1, "2", 3]})", "v3[1]", "expected a number"},
        {R"({"v3": 7})", "v3", "expected an array of 3 numbers or an object {x,y,z}"},
        {R"({"q": [0, 0, 1]})", "q", "expected an array of 4 numbers"},
        {R"({"q": {"euler": [0, 0]}})", "q.euler", "expected an array of 3 numbers"},
        {R"({"q": "identity"})", "q", "expected a rotation"},
        {R"({"color": [1, 1]})", "color", "expected an array of 3 or 4 numbers"},
        {R"({"rect": [0, 0, 1]})", "rect", "expected an array of 4 numbers"},
        {R"({"companion": {"axes": [{}, {"min": true}]}})", "companion.axes[1].min", "expected a number"},
        {R"({"companion": {"powr": 1}})", "companion",
         "unknown field \"powr\" (fields: power, axes, target)"},
        {R"({"companion": []})", "companion", "expected an object of fields, got an array"},
        {R"({"ints": {"0": 1}})", "ints", "expected an array, got an object"},
        {R"({"flags": [true, 0]})", "flags[1]", "expected true or false"},
        {R"({"grid": [[1], [2, "x"]]})", "grid[1][1]", "expected an integer"},
        {R"({"obj": "target"})", "obj", "expected a reference {\"ref\": id} or null, got a string"},
        {R"({"obj": {"id": "x"}})", "obj", "unknown field \"id\""},
        {R"({"obj": {"ref": "x"}})", "obj", "references cannot be resolved here"},
        {R"({"marker": 3})", "marker", "expected a reference {\"ref\": id, \"component\": type} or null"},
        {R"({"prefab": 3})", "prefab", "expected a template name or null, got an integer"},
        {R"({"nosuch": 1})", "", "unknown field \"nosuch\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string e = ReadError(c.json);
        // An empty message means the bad value was read without complaint, and the checks below
        // would have nothing to look at.
        ASSERT_FALSE(e.empty()) << "accepted";
        std::string field = c.field;
        if (!field.empty()) {
            // The path must open the message and be followed at once by the colon, so an error
            // reported for v3 does not pass where v3[1] is expected.
            EXPECT_EQ(e.rfind(field + ": ", 0), 0u) << e;
        }
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }
}

TEST(SceneFieldWrite, ShortestFloatsAndPlainForms) {
    Probe p;
    // Widened to a double, this is 0.10000000149011612. The dump must show the shortest text that
    // still gives the same float.
    p.f = 0.1f;
    p.v3 = {0.3f, 11000, -1e-7f};
    p.mode = Mode::Fast;
    p.season = Season::Winter;
    p.flags = {true, false};
    p.companion.axes = {{"H", -1, 1, false}};
    eng::WriteContext ctx;
    Json j = eng::WriteRecord(p, ctx);
    EXPECT_EQ(j["f"].dump(), "0.1");
    // 11000.0 keeps its decimal point, so the value stays a floating-point number in the file.
    EXPECT_EQ(j["v3"].dump(), "[0.3,11000.0,-1e-07]");
    EXPECT_EQ(j["mode"], 7);  // enums are written as numbers
    EXPECT_EQ(j["season"], 2);
    EXPECT_EQ(j["flags"].dump(), "[true,false]");
    EXPECT_EQ(j["companion"]["axes"][0].dump(), R"({"name":"H","min":-1.0,"max":1.0,"invert":false})");
    // A reference that is not set is written as null, one of the forms the reader accepts.
    EXPECT_TRUE(j["obj"].is_null());
    // Every field, in declaration order.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "b");
    EXPECT_EQ(keys.back(), "prefabs");
    // Adding or removing a field of Probe changes this count, and the first and last names above
    // depend on its declaration order.
    EXPECT_EQ(keys.size(), 34u);
    EXPECT_TRUE(j["prefab"].is_null());

    // What is written reads back the same.
    Probe back;
    // A plain context cannot resolve ids, as the refusal of {"ref": "x"} above shows. Reading back
    // works here because the references of this probe are unset and were written as null.
    eng::ReadContext rctx;
    eng::ReadRecord(j, back, rctx);
    EXPECT_EQ(back.f, p.f);
    EXPECT_EQ(back.v3, p.v3);
    EXPECT_EQ(back.flags, p.flags);
    EXPECT_EQ(back.companion.axes[0].name, "H");
}

// Covers the ends of the range: the largest float, the smallest normal one, and 1e-45, which
// becomes the smallest subnormal.
TEST(SceneFieldWrite, FloatsRoundTripExactly) {
    const float values[] = {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, -0.0f, 123456.789f, 1e-45f};
    for (float v : values) {
        Json j = eng::FloatJson(v);
        Json parsed = Json::parse(j.dump());
        // Goes the whole way from float to text, to double and back to float. The shortened text
        // may give a slightly different double, but narrowing it must land on the same float.
        EXPECT_EQ(static_cast<float>(parsed.get<double>()), v) << j.dump();
    }
    // JSON has no notation for infinity, so null is written in its place.
    EXPECT_TRUE(eng::FloatJson(INFINITY).is_null());
}
