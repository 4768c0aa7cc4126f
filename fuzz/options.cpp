// The command line: the input is the arguments, separated by zero bytes.
#include <string>
#include <vector>

#include "engine/runner/options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (char c : fuzz::AsText(data, size)) {
        if (c == '\0')
            args.emplace_back();
        else
            args.back() += c;
    }
    eng::Result<eng::RunOptions> options = eng::ParseRunOptions(args);
    if (options && (options->fixedStep <= 0.0f || options->frameStep <= 0.0f))
        abort();  // a run that never ends
    return 0;
}
