/*
 * Gives fixed names to lookup keys, as compile-time string views, and gathers them in one array,
 * kAllFixedKeys, that can be walked. LocalizationManager::GetLocalizedValue finds a key by exact
 * comparison with the keys read from a language table, so a spelling has to change here and in the
 * tables together; a row written with е instead of the ё in kDownloading would not match, and the
 * lookup would answer "noloc". Nothing ties a constant to the array: one that is declared but not
 * listed still compiles, and a walk over the array misses it. The array's length is deduced from
 * its list, so no count needs updating.
 */
#pragma once
// Every localisation key the code looks up by a fixed name. Code uses these constants rather than
// literals, so that the table check in tests/game_localization sees every key we depend on and a
// shipped language can never lack one. Keys from scene data (LocalizedText.entry and the like) are
// checked by walking the scene files instead.
#include <array>
#include <string_view>

namespace game::keys {

// Speedometer, depot facts, debug overlay
inline constexpr std::string_view kKmh = "кмч";
// This key is the beginning of kKmh, but the two never mix, since a lookup compares whole keys. In
// UTF-8 a Cyrillic letter takes two bytes, so size() is then 4 here and 6 for kKmh, not 2 and 3.
inline constexpr std::string_view kKm = "км";
inline constexpr std::string_view kSpeed = "скорость";
// A key of its own, not built from kSpeed: a table that has a row only for "скорость" gives
// nothing for this one.
inline constexpr std::string_view kMaxSpeed = "максскорость";
inline constexpr std::string_view kModel = "модель";
inline constexpr std::string_view kAutonomousRun = "автономныйход";
inline constexpr std::string_view kNo = "нет";
inline constexpr std::string_view kDefault = "стандарт";

// Vehicle spawner
inline constexpr std::string_view kOccupied = "занято";
inline constexpr std::string_view kFree = "свободно";
inline constexpr std::string_view kCurrentTrolleybus = "текущийтроллейбус";

// Routes
inline constexpr std::string_view kIfTowed = "еслибуксируется";
inline constexpr std::string_view kIfNotAllowed = "еслинельзя";
// Ends in "ах", not in the text of kAutonomousRun, so searching a table for "автономныйход" does
// not find this row.
inline constexpr std::string_view kIfNoAutonomous = "еслинетах";
inline constexpr std::string_view kRouteStartOccupied = "началомаршрутазанято";
// Differs from the key above only in its last word, which is the text of kFree here and of
// kOccupied there.
inline constexpr std::string_view kRouteStartFree = "началомаршрутасвободно";
inline constexpr std::string_view kNoRoutes = "нетмаршрутов";
inline constexpr std::string_view kCurrentRoute = "текущиймаршрут";

// Statistics screen
inline constexpr std::string_view kTimeInGame = "временипроведеновигре";
inline constexpr std::string_view kFavouriteTrolleybus = "любимыйтроллейбус";
inline constexpr std::string_view kTotalMileage = "общийпробег";
inline constexpr std::string_view kPassengersCarried = "перевезенопассажиров";
inline constexpr std::string_view kTrolleybusesRepainted = "перекрашенотроллейбусов";
inline constexpr std::string_view kMileage = "пробег";

// Livery library and liveries
inline constexpr std::string_view kDownloading = "идётскачивание";
inline constexpr std::string_view kUnpackError = "ошибкараспаковки";
inline constexpr std::string_view kDownloadError = "ошибкаскачивания";
// The opposite, kLiveriesNotInstalled, stands further down with the start scene's key and differs
// only by "не" in the middle.
inline constexpr std::string_view kLiveriesInstalled = "перекраскиустановлены";
inline constexpr std::string_view kUnpacking = "распаковка";
inline constexpr std::string_view kLiverySystemError = "ошибкасистемыперекрасок";
inline constexpr std::string_view kLiveryPath = "путьперекрасок";
inline constexpr std::string_view kNoLiverySupport = "троллейбуснеподдерживаетперекраски";
inline constexpr std::string_view kDeleteLiveryQuestion = "вопросудаленияперекраски";
inline constexpr std::string_view kPackServerUnreachable = "серверпакетанедоступен";
// Opens with "подсказка" like the driving window's hint keys, so that opening alone does not mark
// a driving hint.
inline constexpr std::string_view kPackAddressHint = "подсказкаадресапакета";

// Log export
inline constexpr std::string_view kLogExport = "экспортжурнала";

// Main-menu extras
inline constexpr std::string_view kOneDay = "1день";
inline constexpr std::string_view kDaysShort = "дн";
// The Russian form used after 2, 3 and 4 and after larger numbers ending in them, except 12 to 14:
// 3 дня and 22 дня, but 5 дней and 12 дней. The key holds no number, unlike kOneDay, which starts
// with the digit 1.
inline constexpr std::string_view kDaysFew = "дня";
inline constexpr std::string_view kMonthsShort = "мес";
inline constexpr std::string_view kSeconds = "секунды";
inline constexpr std::string_view kBackground = "фон";
inline constexpr std::string_view kBuild = "сборка";
inline constexpr std::string_view kChangelogText = "списокизменений";

// Debug overlay
inline constexpr std::string_view kHazardLights = "аварийнаясигнализация";
// Neuter in Russian, like "ручное" in kManual, and so in agreement with "управление" in kControl.
inline constexpr std::string_view kAutomatic = "автоматическое";
// A row separate from the shorter "выкл" of kQualityOff, so rewording one leaves the other as it
// was.
inline constexpr std::string_view kOff = "выключены";
inline constexpr std::string_view kDoorsClosed = "дверизакрыты";
inline constexpr std::string_view kDoorsOpen = "двериоткрыты";
inline constexpr std::string_view kNoDoors = "двериотсутствуют";
inline constexpr std::string_view kCoordinates = "координаты";
// Plural, like kRight, and so in agreement with "поворотники" in kBlinkers.
inline constexpr std::string_view kLeft = "левые";
inline constexpr std::string_view kTrolleybusRoute = "маршруттроллейбуса";
// Masculine, in agreement with "маршрут" in kTrolleybusRoute. The same word ends
// kPackServerUnreachable, but that whole key needs its own row.
inline constexpr std::string_view kUnavailable = "недоступен";
inline constexpr std::string_view kBlinkers = "поворотники";
inline constexpr std::string_view kRight = "правые";
inline constexpr std::string_view kManual = "ручное";
inline constexpr std::string_view kDoorState = "состояниедверей";
inline constexpr std::string_view kPoleState = "состояниештанг";
inline constexpr std::string_view kControl = "управление";
inline constexpr std::string_view kChargeLevel = "уровеньзаряда";
// Only "не" separates this key from kPolesConnected. Both are valid, so using the wrong one shows
// an ordinary text with the opposite meaning and logs no missing key.
inline constexpr std::string_view kPolesDisconnected = "штангинеподключены";
inline constexpr std::string_view kPolesConnected = "штангиподключены";

// Debug overlay: where the frame's time goes
inline constexpr std::string_view kFrameTime = "времякадра";
inline constexpr std::string_view kPhaseInput = "фазаввод";
// The key speaks of physics steps where the constant says fixed steps; a lookup goes by the key
// alone.
inline constexpr std::string_view kPhaseFixedSteps = "фазашагифизики";
inline constexpr std::string_view kPhaseUpdate = "фазаобновление";
inline constexpr std::string_view kPhaseTasks = "фазазадачи";
inline constexpr std::string_view kPhaseLateUpdate = "фазапозднееобновление";
inline constexpr std::string_view kPhaseRender = "фазаотрисовка";
inline constexpr std::string_view kPhaseEndOfFrame = "фазаконецкадра";

// Settings menu
inline constexpr std::string_view kSteeringReturn = "возвратруля";
inline constexpr std::string_view kEngineVolume = "громкостьдвигателя";
inline constexpr std::string_view kDrawDistance = "дальностьпрорисовки";
inline constexpr std::string_view kFieldOfView = "уголобзора";
inline constexpr std::string_view kSteeringAngle = "уголруля";
inline constexpr std::string_view kCameraSensitivity = "чувствительностькамеры";
inline constexpr std::string_view kTiltSensitivity = "чувствительностьнаклона";
inline constexpr std::string_view kPressAKey = "нажмитеклавишу";

// Graphics quality menu
inline constexpr std::string_view kQualityOff = "выкл";
// The quality keys stand in alphabetical order of their Russian text, not in order of quality:
// kQualityMaximum comes before kQualityMinimum. A position here or in the array therefore cannot
// serve as a quality level.
inline constexpr std::string_view kQualityHigh = "высоко";
inline constexpr std::string_view kQualityMaximum = "максимум";
inline constexpr std::string_view kQualityMinimum = "минимум";
inline constexpr std::string_view kQualityLow = "низко";
inline constexpr std::string_view kQualityVeryHigh = "оченьвысоко";
inline constexpr std::string_view kQualityMedium = "средне";

// Defaults of map-chooser fields: shown when a scene leaves a map row unset.
inline constexpr std::string_view kNewMap = "newMap";
// Latin letters, as in kNewMap and unlike the other keys. Case counts in a lookup: "newmap" would
// not find a row keyed "newMap".
inline constexpr std::string_view kMapDescription = "desc";

// Driving window readouts and key hints
inline constexpr std::string_view kPolesRaised = "штангиподняты";
// Raised and lowered form a pair apart from kPolesConnected and kPolesDisconnected, so a table
// needs all four rows.
inline constexpr std::string_view kPolesLowered = "штангиопущены";
inline constexpr std::string_view kPower = "питание";
// The key says that voltage is present and does not contain the "питание" of kPower; kPowerOff is
// its negative.
inline constexpr std::string_view kPowerOn = "естьнапряжение";
inline constexpr std::string_view kPowerOff = "нетнапряжения";
inline constexpr std::string_view kHints = "подсказки";
inline constexpr std::string_view kHintDrive = "подсказкадвижение";
inline constexpr std::string_view kHintBrake = "подсказкатормоз";
inline constexpr std::string_view kHintPoles = "подсказкаштанги";
inline constexpr std::string_view kHintDoors = "подсказкадвери";
inline constexpr std::string_view kHintBlinkers = "подсказкаповоротники";
inline constexpr std::string_view kHintHorn = "подсказкасигнал";
inline constexpr std::string_view kHintCamera = "подсказкакамера";
inline constexpr std::string_view kHintDrivingMode = "подсказкарежим";
inline constexpr std::string_view kHintPause = "подсказкапауза";
inline constexpr std::string_view kHintTowing = "подсказкабуксировка";
// The key's last word means "hide", while the constant speaks of a toggle.
inline constexpr std::string_view kHintToggle = "подсказкаскрыть";

// Start scene: how a livery file opened with the game went
inline constexpr std::string_view kLiveriesNotInstalled = "перекраскинеустановлены";

// Save window
inline constexpr std::string_view kSaveDamaged = "сохранениеповреждено";
// The next key is this one without "не"; swapping the two would report a failed write as a
// success.
inline constexpr std::string_view kSaveNotWritten = "сохранениенезаписано";
inline constexpr std::string_view kSaveWritten = "сохранениезаписано";
// Joined from "сохранение", "не" and "найдено", so the run of е and н in the middle is no typing
// slip, and a tidied spelling would no longer match.
inline constexpr std::string_view kSaveMissing = "сохранениененайдено";
inline constexpr std::string_view kSaveLoaded = "сохранениезагружено";
inline constexpr std::string_view kDeleteSaveQuestion = "вопросудалениясохранения";
inline constexpr std::string_view kSaveNameEmpty = "имясохраненияпустое";
// The key says only "long", while the constant says too long.
inline constexpr std::string_view kSaveNameTooLong = "имясохранениядлинное";
inline constexpr std::string_view kSaveNameCharacters = "имясохранениясимволы";
inline constexpr std::string_view kSaveNameEdge = "имясохранениякрай";
// The last word is the text of kOccupied and means "taken", while the constant says reserved; look
// at where it is used before rewording its text.
inline constexpr std::string_view kSaveNameReserved = "имясохранениязанято";

// Every key above, for the table check.
inline constexpr std::array kAllFixedKeys = {
    kKmh,
    kKm,
    kSpeed,
    kMaxSpeed,
    kModel,
    kAutonomousRun,
    kNo,
    kDefault,
    kOccupied,
    kFree,
    kCurrentTrolleybus,
    kIfTowed,
    kIfNotAllowed,
    kIfNoAutonomous,
    kRouteStartOccupied,
    kRouteStartFree,
    kNoRoutes,
    kCurrentRoute,
    kTimeInGame,
    kFavouriteTrolleybus,
    kTotalMileage,
    kPassengersCarried,
    kTrolleybusesRepainted,
    kMileage,
    kDownloading,
    kUnpackError,
    kDownloadError,
    kLiveriesInstalled,
    kUnpacking,
    kLiverySystemError,
    kLiveryPath,
    kNoLiverySupport,
    kDeleteLiveryQuestion,
    kPackServerUnreachable,
    kPackAddressHint,
    kLogExport,
    kOneDay,
    kDaysShort,
    kDaysFew,
    kMonthsShort,
    kSeconds,
    kBackground,
    kBuild,
    kChangelogText,
    kHazardLights,
    kAutomatic,
    kOff,
    kDoorsClosed,
    kDoorsOpen,
    kNoDoors,
    kCoordinates,
    kLeft,
    kTrolleybusRoute,
    kUnavailable,
    kBlinkers,
    kRight,
    kManual,
    kDoorState,
    kPoleState,
    kControl,
    kChargeLevel,
    kPolesDisconnected,
    kPolesConnected,
    kFrameTime,
    kPhaseInput,
    kPhaseFixedSteps,
    kPhaseUpdate,
    kPhaseTasks,
    kPhaseLateUpdate,
    kPhaseRender,
    kPhaseEndOfFrame,
    kSteeringReturn,
    kEngineVolume,
    kDrawDistance,
    kFieldOfView,
    kSteeringAngle,
    kCameraSensitivity,
    kTiltSensitivity,
    kPressAKey,
    kQualityOff,
    kQualityHigh,
    kQualityMaximum,
    kQualityMinimum,
    kQualityLow,
    kQualityVeryHigh,
    kQualityMedium,
    kNewMap,
    kMapDescription,
    kPolesRaised,
    kPolesLowered,
    kPower,
    kPowerOn,
    kPowerOff,
    kHints,
    kHintDrive,
    kHintBrake,
    kHintPoles,
    kHintDoors,
    kHintBlinkers,
    kHintHorn,
    kHintCamera,
    kHintDrivingMode,
    kHintPause,
    kHintTowing,
    kHintToggle,
    kLiveriesNotInstalled,
    kSaveDamaged,
    kSaveNotWritten,
    kSaveWritten,
    kSaveMissing,
    kSaveLoaded,
    kDeleteSaveQuestion,
    kSaveNameEmpty,
    kSaveNameTooLong,
    kSaveNameCharacters,
    kSaveNameEdge,
    kSaveNameReserved,
};

}  // namespace game::keys
