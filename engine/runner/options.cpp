#include "engine/runner/options.h"

#include <cmath>
#include <cstdlib>

namespace eng {
namespace {

bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

bool ToInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0';
}

}  // namespace

const char* RunOptionsHelp() {
    return "Usage: trolleysim [options] [file.kvrlrepaint]\n"
           "\n"
           "  --headless            run without a window, sound or GPU, as fast as possible\n"
           "  --scene NAME|FILE     scene to start in (a name from content/scenes/list.json or a .json "
           "file)\n"
           "  --seconds S           game seconds to run (headless; default 10)\n"
           "  --fixed-step S        physics step in seconds (default 0.02)\n"
           "  --frame-step S        headless frame time in game seconds (default 1/60)\n"
           "  --input SCRIPT        timed input events (see README: input scripts)\n"
           "  --dump-state FILE     write the final state of the scene as JSON\n"
           "  --data-dir DIR        the player's data folder (settings, statistics, saves, log)\n"
           "  --content-dir DIR     the game's content folder\n"
           "  --seed N              seed of the random source\n"
           "  --screenshot FILE     window: write a PNG after --frames N frames, then quit\n"
           "  --frames N            number of frames to run (window)\n"
           "  --size WxH            window size (default 1280x720)\n"
           "  --fullscreen          start in full screen\n"
           "  --quiet               log only warnings and errors on the terminal\n"
           "  --help                this text\n"
           "  --version             the game's version\n";
}

std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error) {
    RunOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
        } else if (a == "--input") {
            if (!value(o.inputScript)) return std::nullopt;
        } else if (a == "--dump-state") {
            if (!value(o.dumpState)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--content-dir") {
            if (!value(o.contentDir)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--seconds" || a == "--fixed-step" || a == "--frame-step") {
            if (!value(v)) return std::nullopt;
            double d = 0;
            if (!ToDouble(v, d) || d < 0 || (a != "--seconds" && d <= 0) || (a != "--seconds" && d > 1.0)) {
                error = "option " + a + " needs a positive number of seconds, got '" + v + "'";
                return std::nullopt;
            }
            if (a == "--seconds")
                o.seconds = d;
            else if (a == "--fixed-step")
                o.fixedStep = static_cast<float>(d);
            else
                o.frameStep = static_cast<float>(d);
        } else if (a == "--seed" || a == "--frames") {
            if (!value(v)) return std::nullopt;
            long long n = 0;
            if (!ToInt(v, n) || n < 0) {
                error = "option " + a + " needs a whole number, got '" + v + "'";
                return std::nullopt;
            }
            if (a == "--seed")
                o.seed = static_cast<unsigned long long>(n);
            else
                o.frames = static_cast<int>(n);
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !ToInt(v.substr(0, x), w) || !ToInt(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384) {
                error = "option --size needs WIDTHxHEIGHT, got '" + v + "'";
                return std::nullopt;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        } else {
            o.files.push_back(a);
        }
    }
    return o;
}

}  // namespace eng
