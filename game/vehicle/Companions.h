#pragma once
// The companions of a trolleybus, each in its own files: each keeps its back reference and its scene
// fields, and the controller calls them in their fixed places.
#include "game/liveries/TrollRepaints.h"
#include "game/stops/TrollStatistic.h"
#include "game/vehicle/Mirror.h"
#include "game/vehicle/TrollDoors.h"
#include "game/vehicle/TrollLights.h"
#include "game/vehicle/TrollSpeedometer.h"
