#pragma once
// The route menu: puts the vehicle under control on one of the map's routes. The menu checks that
// the route's start is free and that the vehicle may run it, and shows "free" or the reason why
// not; on confirmation a fresh vehicle of the same model and livery takes the old one's place at the
// route's start, AI-driven from the route's first waypoint, and stays under control. Release takes
// the vehicle off its route (it then stands braked until the player drives it).
//
// The fresh vehicle is made before the old one goes: a vehicle whose model the spawner does not
// offer keeps running and the menu says so in the log.
//
// RouteLine draws one route along its waypoints; NavigationLines shows the line of the route of
// the vehicle under control (in the world and on the pause map); Markers shows or hides the map's
// marker objects by the setting "Markers".
#include <array>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/math/math.h"

namespace eng {
class Button;
class Dropdown;
class LineRenderer;
class Text;
}  // namespace eng

namespace game {

class Path;
class SpawnerRemover;
class Switcher;
class Trolleybus;
class Waypoint;

struct RouteProperties {
    std::string routeDecscription;  // localisation key of the route's instructions
    eng::Ref<Path> route;           // its object's name is the route's name
    bool needAX = false;            // the route is partly driven on a traction battery
    int swartWP = 0;                // the first waypoint to drive to
    eng::Ref<eng::SceneObject> startPosition;

    template <class V>
    void Reflect(V& v) {
        v("routeDecscription", routeDecscription);
        v("route", route);
        v("needAX", needAX);
        v("swartWP", swartWP);
        v("startPosition", startPosition);
    }
};

class RoutesMenu : public eng::Component {
public:
    // The checks, in index order; a failing check of a higher index is the one shown.
    enum Check { kStartFree = 0, kBatteryIfNeeded = 1, kMayRunRoutes = 2, kNotTowed = 3 };

    std::vector<RouteProperties> routeProperties;
    eng::Ref<eng::Dropdown> routesList;
    eng::Ref<eng::Text> instructions, status, currentRouteText;
    eng::Ref<eng::Button> select, close, release;
    eng::Ref<Switcher> switcher;
    eng::Ref<SpawnerRemover> spawner;
    eng::Ref<Path> currentRoute;
    std::array<bool, 4> routeChecks{};
    std::array<std::string, 4> failureReasons;
    float checkRadius = 1;
    eng::Color _занято{1, 0, 0, 1};
    eng::Color _свободно{0, 1, 0, 1};

    template <class V>
    void Reflect(V& v) {
        v("routeProperties", routeProperties);
        v("routesList", routesList);
        v("instructions", instructions);
        v("status", status);
        v("currentRouteText", currentRouteText);
        v("select", select);
        v("close", close);
        v("release", release);
        v("switcher", switcher);
        v("spawner", spawner);
        v("checkRadius", checkRadius);
        // Scene keys starting with "_" are notes, so the two colours go by their plain names.
        v("занято", _занято);
        v("свободно", _свободно);
    }

    void Awake() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDisable() override;

    // Puts the vehicle under control on the selected route.
    void Select();
    // Takes it off its route.
    void Release();

    // The route whose name the list shows, or nullptr.
    const RouteProperties* SelectedRoute() const;
    // The four checks of a route for a vehicle.
    std::array<bool, 4> Checks(const RouteProperties& r, Trolleybus& t) const;
    bool replacing() const { return replacing_; }
    // Index of the check whose reason the status shows, -1 when all pass.
    static int ShownFailure(const std::array<bool, 4>& checks);

private:
    eng::Task Replace(RouteProperties route, eng::Ref<eng::SceneObject> replacement, std::string name);
    void UpdateWindow(bool allPass, const RouteProperties& r);
    void Lock(bool locked);
    bool replacing_ = false;
};

class RouteLine : public eng::Component {
public:
    std::vector<eng::Ref<Waypoint>> route;
    float lineWidth = 0.01f;
    float height = 0;  // drawn this far above each waypoint (they lie on the road)
    eng::LineRenderer* line = nullptr;

    template <class V>
    void Reflect(V& v) {
        v("route", route);
        v("lineWidth", lineWidth);
        v("height", height);
    }

    void Start() override;
    void FixedUpdate() override;
    void PlacePoints();
};

class NavigationLines : public eng::Component {
public:
    std::vector<eng::Ref<RouteLine>> line;
    eng::Ref<Switcher> switcher;
    std::string currentRoute = "-1";

    template <class V>
    void Reflect(V& v) {
        v("line", line);
    }

    void Start() override;
    void FixedUpdate() override;
    // The line of the current route, or nullptr.
    RouteLine* shownLine() const;
};

class Markers : public eng::Component {
public:
    std::vector<eng::Ref<eng::SceneObject>> markers;
    bool isOn = true;

    template <class V>
    void Reflect(V& v) {
        v("markers", markers);
    }

    void Start() override;

private:
    eng::Task Watch();
};

void RegisterRouteComponents();
// The "spawner" and "routes" sections of the state dump.
void AddMapWindowsStateSections();

}  // namespace game
