// A livery archive: the zip reader over every entry, and the unpacker into a data folder.
#include "engine/io/zip_archive.h"
#include "fuzz/fuzz_support.h"
#include "game/liveries/LiveryUnpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzz::CleanFolder("archive");
    const auto file = folder / "pack.kvrlrepaint";
    fuzz::WriteFile(file, fuzz::AsText(data, size));
    if (auto zip = eng::io::ZipReader::Open(file)) {
        for (const auto& entry : zip.value().entries()) (void)zip.value().Read(entry, 1u << 20);
    }
    game::UnpackLiveryArchive(file, folder / "data");
    return 0;
}
