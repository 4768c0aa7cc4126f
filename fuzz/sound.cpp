// A sound clip decoded from its file's bytes.
#include "engine/audio/audio_clip.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch();  // quiet log
    auto clip = eng::AudioClip::Decode(fuzz::AsText(data, size), "fuzz.wav");
    if (clip) (void)clip.value()->length();
    return 0;
}
