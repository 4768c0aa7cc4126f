/*
 * Turns the command line words into a RunOptions in one pass from left to right, and holds the
 * help text. The inner Parse stops at the first bad word and leaves the reason in a string, which
 * ParseRunOptions wraps into a failed result. Numbers are checked for form and range before they
 * are stored. A repeated option overwrites its earlier value, while words that are not options
 * collect in files.
 */
#include "engine/runner/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace eng {
namespace {

// The whole word must be a number: "1/60" stops at the slash and is refused, so a step has to be
// written as a decimal. The empty test is needed because strtod would let an empty string pass as
// 0.
bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Decimal digits only (no sign, no spaces), and the value must fit T.
template <class T>
bool ToWhole(const std::string& s, T& out) {
    if (s.empty()) return false;
    // A value too large for T gives an error code instead of wrapping. For a signed T from_chars
    // does accept a leading minus, so callers with signed types test the lower bound themselves.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Reads into long long so that --size can compare the value with its limits before narrowing it to
// int.
bool ToInt(const std::string& s, long long& out) {
    return ToWhole(s, out);
}

}  // namespace

// The defaults are plain text here: the 10 seconds, for one, are set in RunHeadlessFromOptions,
// and a change there needs one here.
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
           "  --load NAME           the map's save NAME is loaded as the scene opens (with --scene)\n"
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

namespace {
std::optional<RunOptions> Parse(const std::vector<std::string>& args, std::string& error) {
    RunOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word whatever it looks like, so "--scene --quiet" asks for a scene called
        // "--quiet". Moving i on keeps the loop from reading the value again as an option or a
        // file. The reference a still names the option itself, which the messages rely on.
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
        } else if (a == "--load") {
            if (!value(o.loadSave)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--content-dir") {
            if (!value(o.contentDir)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--seconds" || a == "--fixed-step" || a == "--frame-step") {
            if (!value(v)) return std::nullopt;
            double d = 0;
            if (a == "--seconds") {
                // Zero is allowed. A negative number is refused because RunHeadlessFromOptions
                // reads a negative o.seconds as "use the default".
                if (!ToDouble(v, d) || d < 0) {
                    error = "option --seconds needs a number of seconds from 0, got '" + v + "'";
                    return std::nullopt;
                }
                o.seconds = d;
            } else {
                // The message spells out the limits as text, so it has to change together with
                // kMinStepSeconds and kMaxStepSeconds.
                if (!ToDouble(v, d) || d < kMinStepSeconds || d > kMaxStepSeconds) {
                    error = "option " + a + " needs a step from 0.0001 to 1 second, got '" + v + "'";
                    return std::nullopt;
                }
                (a == "--fixed-step" ? o.fixedStep : o.frameStep) = static_cast<float>(d);
            }
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            unsigned long long n = 0;
            // T is unsigned here, so "-1" is refused instead of wrapping to a huge seed.
            if (!ToWhole(v, n)) {
                error = "option --seed needs a whole number from 0 to " +
                        std::to_string(std::numeric_limits<unsigned long long>::max()) + ", got '" + v + "'";
                return std::nullopt;
            }
            o.seed = n;
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            int n = 0;
            // "-5" parses as an int, and only the test for n below 0 refuses it.
            if (!ToWhole(v, n) || n < 0) {
                error = "option --frames needs a whole number from 0 to " +
                        std::to_string(std::numeric_limits<int>::max()) + ", got '" + v + "'";
                return std::nullopt;
            }
            o.frames = n;
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            auto x = v.find('x');
            long long w = 0, h = 0;
            // "1280x720" splits at index 4 into "1280" and "720"; "1280x720x2" fails because
            // "720x2" is not a whole number. The npos test must come first, since x + 1 would wrap
            // to 0 without an 'x'. Both sides must lie in 64 to 16384, so the casts below lose
            // nothing.
            if (x == std::string::npos || !ToInt(v.substr(0, x), w) || !ToInt(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384) {
                error = "option --size needs WIDTHxHEIGHT, got '" + v + "'";
                return std::nullopt;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (!a.empty() && a[0] == '-') {
            // Comes after all known names, so whatever still starts with a dash is an error, a
            // lone "-" included. An empty word falls through to files.
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        } else {
            o.files.push_back(a);
        }
    }
    // Options are not checked against each other, and --help or --version only set a flag; acting
    // on them is left to the caller.
    return o;
}
}  // namespace

Result<RunOptions> ParseRunOptions(const std::vector<std::string>& args) {
    std::string error;
    std::optional<RunOptions> o = Parse(args, error);
    // Each path on which Parse returns nothing has set error first, so the failure carries a
    // reason. A new option must keep to that.
    if (!o) return Result<RunOptions>::Fail(error);
    return *std::move(o);
}

}  // namespace eng
