#pragma once
// One vehicle model as the table describes it (content/vehicles/models.json), plus the values the
// generator derives from it for physics (axle loads, springs, torque).
//
// Distances along the vehicle ("s") are metres from the front face backwards; heights ("y") are
// metres above the road. The template's root sits 1.3 m behind the front face, 1 m above the road.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace vehiclegen {

struct Rgb {
    double r = 1, g = 1, b = 1;  // 0..1
};

struct DoorSpec {
    double at = 0;     // centre of the doorway, s
    double width = 1;  // m
};

struct Palette {
    Rgb body, stripe, skirt, roof, window, door;
};

struct Articulation {
    bool present = false;
    double joint = 0;        // s of the pivot between the sections
    double trailerMass = 0;  // kg of the rear section (part of the model's mass)
};

struct TowTruck {
    bool present = false;
    double cabLength = 2.6;   // m
    double bedHeight = 1.35;  // deck above the road, m
};

struct Model {
    std::string name;
    double length = 12, width = 2.5, height = 3.4, mass = 11000;
    double clearance = 0.32;  // body bottom above the road
    double wheelRadius = 0.5;
    double tyreWidth = 0.3, rearTyreWidth = 0.42;  // rear: twin tyres drawn as one wide one
    std::vector<double> axles;                     // s of each axle, front first
    std::vector<int> drive;                        // indices of driven axles
    std::vector<DoorSpec> doors;
    std::string roof = "boxy";                  // "boxy" | "rounded"
    std::string front = "flat", rear = "flat";  // "flat" | "rounded" | "streamlined"
    double beltLine = 1.5;                      // bottom of the side windows
    double windowTop = 0;                       // top of the side windows (0: height - 0.45)
    double windscreenBottom = 1.1;
    double pillarPitch = 1.45;  // window pane spacing
    // What makes the model's face and outline its own beyond the shell's proportions.
    double rake = 0;  // m the windscreen's top leans back from its bottom
    std::string roofGear =
        "boxes";  // "boxes" (separate cases) | "fairing" (one low cover) | "pod" (long rounded shroud)
    std::string lamps = "round";  // head lamps: "round" | "rect" | "band" (a light strip across the face)
    std::string mirrors = "arm";  // "arm" (on stalks at the sides) | "horn" (curved arms over the windscreen)
    std::string bumper = "bar";   // "bar" (painted steel) | "chrome" | "moulded" (deep, body wide)
    std::string routeBox =
        "face";  // front route board: "face" (behind the windscreen top) | "roof" (a box on the roof edge)
    bool visor = false;  // a peak over the windscreen
    double comHeight = 0.9;
    double poleLength = 6;
    double startAccel = 1.3;  // m/s² at full throttle from rest on the level
    double motorTorque = 0;   // N·m per driven wheel; 0: from startAccel
    double maxSpeed = 10;
    double steer = 0;                // degrees at full lock; 0: from the turning circle
    double turningCircle = 22;       // m, the circle the outer front corner runs on at full lock
    double brakeDecel = 3.5;         // m/s² of the full (emergency) brake, on the front section's wheels
    double serviceBrakeDecel = 1.7;  // m/s² of the driver's held service brake
    double grip = 1;                 // tyre friction stiffness
    int battery = 0;                 // capacity; 0: no traction battery
    Articulation articulated;
    TowTruck towTruck;
    Palette colors;

    // Derived.
    double WindowTop() const { return windowTop > 0 ? windowTop : height - 0.45; }
    // Where the side turns into the roof (full section, no nose drop).
    double SideTop() const;
    double RoofRadius() const { return roof == "rounded" ? 0.42 : 0.1; }
    // Doorways run from just above the body's bottom edge to the top of the side windows.
    double DoorBottom() const { return clearance + 0.03; }
    double DoorTop() const { return std::min(height - 0.4, WindowTop()); }
    double ArchRadius() const { return wheelRadius + 0.08; }
    // s where the front (rigid or front section) body ends, and where the rear section starts.
    double FrontBodyEnd() const;
    double TrailerBodyStart() const;
    int FrontAxleCount() const;  // axles carried by the root body
};

// The gap between the two bodies of an articulated model, bridged by the bellows.
constexpr double kJointGap = 0.7;
// The tow truck's bar, from its hitch back to the towed vehicle's tow point.
constexpr double kTowBarLength = 2.4;
// The tow truck's root to its hitch, m (the "KTG-1" of the table).
constexpr double kTruckRootToHitch = 8.25;
// The root's offset from the front face and from the road.
constexpr double kRootBehindFront = 1.3;
constexpr double kRootHeight = 1.0;
constexpr double kGravity = 9.81;
constexpr double kRollingResistance = 0.01;  // the wheels' default, fraction of the load
// Contact wire height the pole geometry is checked against.
constexpr double kWireHeight = 5.8;

// Reads and checks the table. Throws std::runtime_error with "<file>: model "X": <what>" on faults.
std::vector<Model> ReadModels(const std::filesystem::path& file);
std::vector<Model> ParseModels(const eng::Json& doc, const std::string& fileForMessages);

// Physics derived from the table.
struct Tuning {
    double comS = 0;                      // centre of mass of the root body, s
    std::vector<double> wheelLoad;        // N per wheel, per axle (all axles)
    std::vector<double> spring, damper;   // per axle
    std::vector<double> staticExtension;  // suspension extension at rest, per axle
    double motorTorque = 0;               // N·m per driven wheel (positive)
    double steer = 0;                     // degrees at full lock
    double brakeTorque = 0;               // N·m per wheel of the root body, full brake
    double serviceBrakeTorque = 0;        // N·m per wheel of the root body, service brake
    double frontMass = 0;                 // kg of the root body
    double trailerComS = 0;               // rear section's centre of mass (its box centre), s
    double trailerComY = 0;
};
Tuning Tune(const Model& m);

// Suspension geometry every model shares: the static load compresses the spring by kStaticSag.
constexpr double kSuspensionDistance = 0.3;
constexpr double kTargetPosition = 0.1;
constexpr double kStaticSag = 0.12;

}  // namespace vehiclegen
