#pragma once
// Traffic scenes run headless: a fixture street from tests/game_traffic/data (see make_fixtures.py)
// or an empty world, with trolleybuses of the reference template put on its routes, one fresh world
// and data folder per test.
#include <gtest/gtest.h>
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/audio/audio_system.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/physics/rigidbody.h"
#include "engine/runner/headless.h"
#include "engine/scene/scene_file.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/succeeded.h"

namespace traffic {

inline std::filesystem::path FixtureDir() {
    return std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "tests/game_traffic/data";
}

using TempDir = trolleysim_test::TempDir;

using LogLines = trolleysim_test::LogLines;

// The yaw (degrees) that points a trolleybus body, which drives towards its local -Z, along d.
inline float YawFacing(eng::Vector3 d) {
    return std::atan2(-d.x, -d.z) * 57.29578f;
}

// One trolleybus of the reference template.
struct BusSpec {
    BusSpec(std::string n, std::string r = {}, int w = 0, float a = 0)
        : name(std::move(n)), route(std::move(r)), waypoint(w), ahead(a) {}
    std::string name;
    std::string route;                           // id of the route object of the fixture; empty: no path
    int waypoint = 0;                            // placed on this waypoint of the route, facing the next one
    float ahead = 0;                             // ... and this many metres further on
    std::optional<eng::Vector3> position;        // instead of a route waypoint: the root's position
    float yaw = 0;                               // with `position`
    eng::Json trolleybus = eng::Json::object();  // Trolleybus fields over the template's ("AI" is true)
    eng::Json components = eng::Json::array();   // components added to the copy's root
    eng::Json overrides = eng::Json::object();   // more overrides by id inside the copy
};

// The scene file of a test: a fixture's objects (or none) plus buses and extra objects.
class SceneDoc {
public:
    explicit SceneDoc(std::string_view fixture = {}) {
        if (fixture.empty()) {
            doc_ = {{"scene", "TrafficTest"}, {"objects", eng::Json::array()}};
            return;
        }
        eng::Result<eng::Json> read = eng::ReadContentJson(FixtureDir() / (std::string(fixture) + ".json"));
        if (!read) {
            ADD_FAILURE() << read.error();
            doc_ = {{"scene", "TrafficTest"}, {"objects", eng::Json::array()}};
            return;
        }
        doc_ = std::move(read).value();
    }
    eng::Json& objects() { return doc_["objects"]; }
    const eng::Json& doc() const { return doc_; }

    // The waypoints of a route object of the fixture, in driving order.
    std::vector<eng::Vector3> Waypoints(std::string_view routeId) const {
        std::vector<eng::Vector3> out;
        for (auto& o : doc_["objects"]) {
            if (!o.contains("id") || o["id"] != routeId) continue;
            for (auto& c : o["children"]) {
                auto& p = c["position"];
                out.push_back({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
            }
        }
        return out;
    }

    // The lane centre a route of the fixture follows (its "_lane" note), at road height.
    std::vector<eng::Vector3> Lane(std::string_view routeId) const {
        std::vector<eng::Vector3> out;
        for (auto& o : doc_["objects"])
            if (o.contains("id") && o["id"] == routeId && o.contains("_lane"))
                for (auto& p : o["_lane"]) out.push_back({p[0].get<float>(), 0, p[1].get<float>()});
        return out;
    }

    void Add(eng::Json object) { objects().push_back(std::move(object)); }

    void AddBus(const BusSpec& b) {
        eng::Vector3 pos;
        float yaw = b.yaw;
        if (b.position) {
            pos = *b.position;
        } else {
            std::vector<eng::Vector3> w = Waypoints(b.route);
            if (w.empty()) {
                ADD_FAILURE() << "no route " << b.route;
                return;
            }
            const size_t n = w.size();
            const eng::Vector3 a = w[static_cast<size_t>(b.waypoint) % n];
            const eng::Vector3 next = w[static_cast<size_t>(b.waypoint + 1) % n];
            eng::Vector3 d = (next - a).normalized();
            pos = a + d * b.ahead + eng::Vector3{0, 1.0f, 0};  // the root rides 1 m above the road
            yaw = YawFacing(d);
        }
        eng::Json tb = {{"AI", true}};
        if (!b.route.empty()) tb["path"] = {{"ref", b.route}};
        for (auto& [k, v] : b.trolleybus.items()) tb[k] = v;
        eng::Json overrides = b.overrides;
        overrides[""]["components"]["Trolleybus"] = tb;
        Add({{"template", "Trolleybus"},
             {"id", b.name},
             {"name", b.name},
             {"position", {pos.x, pos.y, pos.z}},
             {"rotation", {{"euler", {0, yaw, 0}}}},
             {"components", b.components},
             {"overrides", overrides}});
    }

    void Write(const std::filesystem::path& file) const {
        std::ofstream f(file);
        f << doc_.dump();
    }

private:
    eng::Json doc_;
};

inline void SetUpGameOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::SetupGame("test");
}

class TrafficTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpGameOnce();
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        // The data folder exists, as the game makes it at start: the statistics of the bus under
        // control are written there.
        std::filesystem::create_directories(data_.path() / "data");
        eng::Paths::SetDataDir(data_.path() / "data");
        game::FilePrefs::ReloadForTests();
    }
    void TearDown() override {
        run_.reset();
        game::FilePrefs::ReloadForTests();
    }

    // Builds the world of the test from the scene document.
    void Load(const SceneDoc& doc) {
        run_ = std::make_unique<eng::HeadlessRun>();
        const std::filesystem::path file = data_.path() / "scene.json";
        doc.Write(file);
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene(file.string())));
    }
    void Load(std::string_view fixture, const std::vector<BusSpec>& buses) {
        SceneDoc doc(fixture);
        for (auto& b : buses) doc.AddBus(b);
        Load(doc);
    }

    eng::HeadlessRun& run() { return *run_; }
    eng::World& world() { return run_->world(); }
    double now() const { return run_->time(); }

    game::Trolleybus& Bus(std::string_view name) {
        eng::SceneObject* o = world().FindByName(name);
        game::Trolleybus* t = o ? o->GetComponentInChildren<game::Trolleybus>(true) : nullptr;
        if (!t) {
            ADD_FAILURE() << "no trolleybus " << name;
            static game::Trolleybus* none = nullptr;
            return *none;
        }
        return *t;
    }
    static eng::Rigidbody& Body(game::Trolleybus& t) { return *t.carRigidbody; }
    static float Speed(game::Trolleybus& t) { return t.carRigidbody->velocity().magnitude(); }
    static eng::Vector3 Position(game::Trolleybus& t) { return t.transform().position(); }
    // The middle of the front face: the root sits 1.3 m behind it.
    static eng::Vector3 Front(game::Trolleybus& t) {
        return t.transform().TransformPoint(eng::Vector3{0, 0, -1.3f});
    }
    static bool PolesConnected(game::Trolleybus& t) {
        return t.shtangi[0]->isConnected && t.shtangi[1]->isConnected;
    }
    game::Path* FindRoute(std::string_view name) {
        eng::SceneObject* o = world().FindByName(name);
        return o ? o->GetComponent<game::Path>() : nullptr;
    }

    // Runs for `seconds` more of game time.
    void RunFor(double seconds) { run_->Run(seconds); }
    // Runs frame by frame until `done` holds (true) or `seconds` have passed (false); `each` runs
    // after every frame.
    bool RunUntil(const std::function<bool()>& done, double seconds,
                  const std::function<void()>& each = nullptr) {
        const double end = now() + seconds;
        while (now() < end) {
            run_->RunFrames(1);
            if (each) each();
            if (done()) return true;
        }
        return false;
    }

    TempDir data_;
    std::unique_ptr<eng::HeadlessRun> run_;
};

}  // namespace traffic
