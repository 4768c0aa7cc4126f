#pragma once
// The log-export panel: shows where the log goes and, from its button, copies "KVR.log" to the
// user's download folder.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace eng {
class Text;
}

namespace game {

class SendLog : public eng::Component {
public:
    std::string logFilePath;   // the data folder joined with "KVR.log"
    std::string outputPath;    // the export folder
    eng::Ref<eng::Text> text;  // shows where the file goes

    void Start() override;
    // Bound to the export button. Copies first and only then reports, so the log never claims an
    // export that did not happen.
    void SendLogFile();

    template <class V>
    void Reflect(V& v) {
        v("text", text);
    }
};

// Registers Logging and SendLog with the scene component registry and SendLog.SendLogFile with
// the widgets' method bindings. Runs once however often it is called.
void RegisterLogComponents();

}  // namespace game
