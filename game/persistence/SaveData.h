#pragma once
// What a save holds and how it is written: the placement of every trolleybus of a map (model,
// where it stands and faces, its route and waypoint, its livery), one XML file per save name in
// "Saves/<map>" of the data folder.
//
// The file: UTF-8 with a byte-order mark, the declaration naming utf-8, two spaces per level, one
// element per line:
//   <SaveData xmlns:xsi="..." xmlns:xsd="...">
//     <FileVersion>2</FileVersion>
//     <objects>
//       <ObjectData>
//         <name>ZiU</name>
//         <position><x>..</x><y>..</y><z>..</z></position>
//         <rotation><x>..</x><y>..</y><z>..</z><w>..</w></rotation>
//         <pathToPathObject>Routes/7</pathToPathObject>   (left out without a route)
//         <currentWaypoint>12</currentWaypoint>
//         <repaint>City</repaint>                          (empty for the model's own look)
//         <coupledTo>                     (only for a vehicle that runs coupled behind another)
//           <kind>Tow</kind>              ("Tow": on the tow bar; "Train": the second car)
//           <leader>3</leader>            (the leading vehicle: its place among the objects, from 0)
//           <anchor>x y z</anchor>        (a train's coupling on the leading car, its body frame,
//           <connectedAnchor>..</connectedAnchor>   and on this car, in this car's frame,
//           <steerPoint>..</steerPoint>   and the point of the leading car this car steers by)
//         </coupledTo>
//         <AI>false</AI>                  (who drives it: true the AI driver, false the player)
//         <underControl>true</underControl>   (only on the vehicle the player had under control)
//       </ObjectData>
//     </objects>
//   </SaveData>
// A game that knows no couplings skips "coupledTo" and loads the vehicles side by side; a save
// without it loads every vehicle free. A coupling of a kind this game does not know, or a train
// without all three points, is left out (the vehicle loads free). "AI" and "underControl" are
// skipped the same way by a game that does not know them; a save without them loads every vehicle
// with its model's driver and control going round from the first vehicle.
// Floats give back the very same 32-bit value (eng::io::FormatFloatExact). Reading matches elements
// by name, skips those it does not know and leaves missing ones at their defaults; the document
// comes from outside, so it is read with the guarded reader (no DTD or entities, a size cap).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/result.h"
#include "engine/math/math.h"

namespace game {

// The only file version that is listed and written.
inline constexpr std::int32_t saveVersion = 2;

// A save of a few thousand vehicles stays far below this; anything larger is not ours.
inline constexpr std::size_t kMaxSaveBytes = 2 * 1024 * 1024;

// How a vehicle runs behind the one it is coupled to.
struct Coupling {
    enum class Kind { Tow, Train };
    Kind kind = Kind::Tow;
    std::int32_t leader = -1;  // index of the leading vehicle's record in the save
    // A train's link as the leading car's joint holds it (a tow bar's is the models' own).
    eng::Vector3 anchor{}, connectedAnchor{}, steerPoint{};

    bool operator==(const Coupling&) const = default;
};

struct ObjectData {
    std::string name;  // the vehicle's model (its root object's name, as its template's)
    eng::Vector3 position{};
    eng::Quaternion rotation{0, 0, 0, 1};
    std::optional<std::string> pathToPathObject;  // hierarchy path of its route, none without one
    std::int32_t currentWaypoint = 0;
    std::string repaint;                // the livery's name, empty for the own look
    std::optional<Coupling> coupledTo;  // none for a vehicle that runs free
    std::optional<bool> AI;             // true: the AI drives it, false: the player; none: not saved
    bool underControl = false;          // the vehicle the player had under control

    bool operator==(const ObjectData&) const = default;
};

struct SaveData {
    std::int32_t FileVersion = 0;
    std::vector<ObjectData> objects;
};

// The bytes of the save file.
eng::io::Result<std::string> WriteSaveFile(const SaveData& save);
// Reads a save file's bytes. Fails with the reason for a file that is too large, not well-formed
// XML, has a DTD, has another root than "SaveData" or a number that does not read as one.
eng::io::Result<SaveData> ReadSaveFile(std::string_view bytes);

// Save names become file names, so only names that every file system keeps as they are pass:
// 1 to 64 characters, letters and digits of any script, space, '-', '_', '.', '(', ')', '+', ',',
// '!', '#', '&', '\'' ... (no path separators, no characters reserved on some systems such as
// : * ? " < > |, no control or invisible characters), not starting or ending with a space or a
// dot, and not a name reserved by some systems (CON, NUL, COM1, ...).
enum class SaveNameFault { None, Empty, TooLong, BadCharacter, BadEdge, Reserved };
inline constexpr std::size_t kMaxSaveNameChars = 64;
SaveNameFault CheckSaveName(std::string_view name);
// The localisation key of the message that tells the player why a name was refused.
std::string_view SaveNameFaultKey(SaveNameFault fault);

}  // namespace game
