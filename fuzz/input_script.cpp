// The input script reader, and feeding what it accepted into an input state.
#include "engine/runner/input_script.h"
#include "engine/input/input.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::InputScript script;
    if (!script.Parse(fuzz::AsText(data, size))) return 0;
    eng::InputState input;
    for (const auto& e : script.events()) script.Feed(e.time, input);
    return 0;
}
