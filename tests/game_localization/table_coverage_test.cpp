// Every shipped language table holds every key the game asks for: the fixed keys of the code
// (game/localization/Keys.h) and the keys set in scene and template files. A table with a duplicate
// or keyless row, or a key the others lack, fails too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/json.h"
#include "engine/core/world.h"
#include "engine/scene/scene_file.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Built from the source-folder macro, so these tests read the tables and scenes kept in the source
// tree and not a throw-away copy.
const fs::path kContent = fs::path(TROLLEYSIM_SOURCE_DIR) / "content";
// Each name plus ".xml" is a file in content/Localization. A table that is not listed here is not
// checked. "Russian" has to stay, since the tests below use it as the table the others are
// compared with.
const char* const kLanguages[] = {"Russian", "Ukrainian", "Belorussian", "English", "German", "Polish"};

// A key found in content, with where it was found.
struct UsedKey {
    std::string key;
    // File name followed by the member names and array indexes that lead to the value, as in
    // "sample.json/objects/0/components/0/fields/entry".
    std::string where;
};

// Finds the localisation keys a scene or template document sets. Components may appear as
// {"type": "LocalizedText", "fields": {...}} or as {"LocalizedText": {...}}; either way the fields
// below the component are searched, so the check does not depend on the file layout's details.
class SceneKeyCollector {
public:
    explicit SceneKeyCollector(std::string file) : file_(std::move(file)) {}

    // Goes depth first and hands `component` down, so rows nested at whatever depth below a
    // component are still read as that component's. An object that names an unlisted type keeps
    // what it inherited; outside any listed component that is the empty string, and nothing is
    // collected.
    void Walk(const eng::Json& j, const std::string& component = {}, const std::string& path = "") {
        if (j.is_object()) {
            std::string here = component;
            // If more than one of these members names a listed component, the last in this order
            // wins.
            for (const char* typeField : {"type", "component", "class"}) {
                if (auto it = j.find(typeField); it != j.end() && it->is_string() && IsLocalised(*it)) {
                    here = it->get<std::string>();
                }
            }
            // Tried on each object under the component, not just on "fields". For {"type":
            // "LocalizedText", "fields": {"entry": "k"}} the outer object has no "entry" and adds
            // nothing; the walk then reaches "fields" and adds "k".
            if (!here.empty()) CollectFields(j, here, path);
            for (auto it = j.begin(); it != j.end(); ++it) {
                const std::string& name = it.key();
                // A member whose own name is a listed component starts that component for its
                // value, which is how {"LocalizedDropdown": {...}} is entered. Other members, such
                // as "fields", pass `here` on.
                Walk(it.value(), IsLocalised(name) ? name : here, path + "/" + name);
            }
        } else if (j.is_array()) {
            for (size_t i = 0; i < j.size(); ++i) Walk(j[i], component, path + "/" + std::to_string(i));
        }
    }

    std::vector<UsedKey> keys;

private:
    static bool IsLocalised(const std::string& type) {
        // Has to match the branches of CollectFields: a type missing here never reaches its
        // branch, and a type listed here without a branch adds no keys.
        static const std::set<std::string> kTypes = {
            "LocalizedText", "LocalizedDropdown", "SingleMapDescription", "RoutesMenu", "Settings",
            "Depo",          "SpawnerRemover"};
        return kTypes.count(type) > 0;
    }

    void Add(const eng::Json& v, const std::string& path) {
        // A value that is not a string, such as null, is passed over without a failure.
        if (v.is_string()) keys.push_back({v.get<std::string>(), file_ + path});
    }

    // The fields that hold keys, by the component they belong to.
    void CollectFields(const eng::Json& o, const std::string& type, const std::string& path) {
        // The pointer refers into `o`, so it is good for the duration of this call; null means the
        // member is absent.
        auto field = [&](const char* name) -> const eng::Json* {
            auto it = o.find(name);
            return it == o.end() ? nullptr : &*it;
        };
        if (type == "LocalizedText") {
            if (auto* e = field("entry")) Add(*e, path + "/entry");
        } else if (type == "LocalizedDropdown") {
            // A dropdown's entry has to be an array with one key per option; a single string is
            // not collected.
            if (auto* e = field("entry"); e && e->is_array())
                for (size_t i = 0; i < e->size(); ++i) Add((*e)[i], path + "/entry/" + std::to_string(i));
        } else if (type == "SingleMapDescription") {
            // Rows of `properties` (MenuMapProperties); the component's own fields hold no keys.
            if (field("mapName") && field("description")) {
                // A row needs both members. With one of them missing, neither is taken as a key.
                Add(*field("mapName"), path + "/mapName");
                Add(*field("description"), path + "/description");
            }
        } else if (type == "RoutesMenu") {
            if (auto* e = field("routeDecscription")) Add(*e, path + "/routeDecscription");
        } else if (type == "SpawnerRemover") {
            // Rows of `trolleybusProperties`: the list shows each model's name from the table.
            if (auto* e = field("trollName"); e && field("trollTemplate")) Add(*e, path + "/trollName");
        } else if (type == "Settings") {
            if (auto* e = field("localizedParameter")) Add(*e, path + "/localizedParameter");
        } else if (type == "Depo") {
            if (auto* e = field("AX")) Add(*e, path + "/AX");
        }
    }

    std::string file_;
};

std::vector<UsedKey> KeysInDocument(const eng::Json& doc, const std::string& file) {
    SceneKeyCollector c(file);
    c.Walk(doc);
    return c.keys;
}

std::vector<UsedKey> KeysInShippedScenes() {
    std::vector<UsedKey> out;
    // The directory iterator throws on a missing folder. Leaving early lets the caller go on with
    // the fixed keys alone.
    if (!fs::exists(kContent)) return out;
    for (const auto& e : fs::recursive_directory_iterator(kContent)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        // The comparison is case-sensitive, so a file named "a.JSON" is skipped.
        if (ext != ".json" && ext != ".scene" && ext != ".template") continue;
        // Read as the scene loader reads them (comments allowed).
        eng::Result<eng::Json> doc = eng::ReadContentJson(e.path());
        if (!doc) {
            // Fails the calling test but goes on, so one run also reports the other documents that
            // cannot be read.
            ADD_FAILURE() << doc.error();
            continue;
        }
        auto keys = KeysInDocument(doc.value(), fs::relative(e.path(), kContent).string());
        out.insert(out.end(), keys.begin(), keys.end());
    }
    return out;
}

struct ShippedTable {
    std::map<std::string, std::string> texts;
    std::vector<std::string> faults;
};

ShippedTable ReadShippedTable(const std::string& language) {
    ShippedTable t;
    // Opening a missing file does not throw; the stream just yields no bytes, so a missing and an
    // empty file end in the same fault below.
    std::ifstream in(kContent / "Localization" / (language + ".xml"), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) {
        t.faults.push_back("missing or empty");
        return t;
    }
    eng::XmlRows doc;
    try {
        // A table that does not parse comes back with the message as its fault and without texts,
        // so the caller reports its keys as lacking as well.
        doc = eng::ParseXmlRows(bytes);
    } catch (const std::exception& e) {
        t.faults.push_back(e.what());
        return t;
    }
    if (doc.rootName != "localization") t.faults.push_back("root is " + doc.rootName);
    for (const eng::XmlRow& row : doc.rows) {
        if (row.name != "entry") continue;
        const std::string* key = row.Attribute("key");
        // The order of the branches matters, because emplace in the second condition does the
        // storing. A duplicate is reported and the first text kept; a row with empty text is
        // reported, but its key counts as present.
        if (!key) {
            t.faults.push_back("entry without key at line " + std::to_string(row.line));
        } else if (!t.texts.emplace(*key, row.text).second) {
            t.faults.push_back("duplicate key " + *key + " at line " + std::to_string(row.line));
        } else if (row.text.empty()) {
            t.faults.push_back("empty text for " + *key);
        }
    }
    return t;
}

// Three things must stay out of the result: "before", which holds no key; the "entry" of the
// unlisted Text component; and the "mapName" of SaveLoadManager, a known field name under the
// wrong component.
TEST(TableCoverage, CollectorFindsKeysInEitherComponentLayout) {
    const eng::Json doc = eng::Json::parse(R"({
      "objects": [
        {"name": "Title", "components": [
            {"type": "LocalizedText", "fields": {"entry": "скорость", "before": "x"}},
            {"type": "Text", "fields": {"entry": "not a key"}}]},
        {"name": "List", "components": [{"LocalizedDropdown": {"entry": ["низко", "высоко"]}}]},
        {"name": "Maps", "components": [{"type": "SingleMapDescription", "fields": {
            "properties": [{"mapName": "newMap", "description": "desc", "sceneNumber": 2}]}}]},
        {"name": "Save", "components": [{"type": "SaveLoadManager", "fields": {"mapName": "NSK"}}]},
        {"name": "Routes", "components": [{"type": "RoutesMenu", "fields": {
            "routeProperties": [{"routeDecscription": "маршрут7", "needAX": true}]}}]},
        {"name": "Depot", "components": [{"type": "Depo", "fields": {"trollDepoInfo": [{"AX": "нет"}]}}]}
      ]})");
    std::set<std::string> found;
    for (auto& k : KeysInDocument(doc, "sample.json")) found.insert(k.key);
    EXPECT_EQ(found,
              (std::set<std::string>{"скорость", "низко", "высоко", "newMap", "desc", "маршрут7", "нет"}));
}

TEST(TableCoverage, EveryShippedTableIsSoundAndHoldsEveryUsedKey) {
    std::vector<UsedKey> used;
    for (std::string_view k : game::keys::kAllFixedKeys)
        used.push_back({std::string(k), "game/localization/Keys.h"});
    auto sceneKeys = KeysInShippedScenes();
    used.insert(used.end(), sceneKeys.begin(), sceneKeys.end());

    std::set<std::string> fixed(game::keys::kAllFixedKeys.begin(), game::keys::kAllFixedKeys.end());
    EXPECT_EQ(fixed.size(), game::keys::kAllFixedKeys.size()) << "a key is listed twice in Keys.h";

    std::map<std::string, ShippedTable> tables;
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        ShippedTable t = ReadShippedTable(language);
        for (auto& f : t.faults) ADD_FAILURE() << language << ".xml: " << f;
        for (auto& u : used)
            EXPECT_TRUE(t.texts.count(u.key))
                << language << ".xml lacks \"" << u.key << "\" (" << u.where << ")";
        // Moved last, after the checks that read it. The comparison between languages needs all
        // the tables, so it has a loop of its own.
        tables[language] = std::move(t);
    }
    // Every table has the same rows, so no language quietly lags behind the others.
    for (const char* language : kLanguages) {
        // Checking both directions against the Russian table makes the key sets of all languages
        // equal. For Russian itself both loops pass trivially.
        for (auto& [key, text] : tables["Russian"].texts)
            EXPECT_TRUE(tables[language].texts.count(key)) << language << ".xml lacks \"" << key << "\"";
        for (auto& [key, text] : tables[language].texts)
            EXPECT_TRUE(tables["Russian"].texts.count(key))
                << "only " << language << ".xml has \"" << key << "\"";
    }
}

// The limit is a quarter of the table. With 100 Russian rows, 24 equal texts pass (96 < 100) and
// 25 fail (100 < 100 is false). An empty Russian table fails too, as 0 < 0 is false.
TEST(TableCoverage, TranslationsAreNotCopiesOfTheRussianTable) {
    const ShippedTable russian = ReadShippedTable("Russian");
    for (const char* language : kLanguages) {
        if (std::string(language) == "Russian") continue;
        SCOPED_TRACE(language);
        const ShippedTable t = ReadShippedTable(language);
        size_t same = 0;
        for (auto& [key, text] : russian.texts)
            if (auto it = t.texts.find(key); it != t.texts.end() && it->second == text) ++same;
        // Close languages share some words ("Модель", "км"), never most of the table.
        EXPECT_LT(same * 4, russian.texts.size()) << same << " texts equal to the Russian ones";
    }
}

TEST(TableCoverage, EveryShippedTableLoadsWithoutAMessage) {
    eng::Log::SetEcho(false);
    eng::Paths::SetContentDir(kContent);
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        eng::World world;
        // Has to exist before the load, since the test judges the table by the messages recorded
        // meanwhile. A new recorder per language keeps one table's messages from being charged to
        // the next.
        testing_support::LogRecorder log;
        game::LocalizationManager& m = game::LocalizationManager::Instance();
        m.LoadLocalizedText(std::string(language) + ".xml");
        EXPECT_TRUE(m.isInitialized);
        for (std::string_view k : game::keys::kAllFixedKeys) EXPECT_NE(m.GetLocalizedValue(k), "noloc") << k;
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().message;
    }
    eng::Log::SetEcho(true);
}

}  // namespace
