#pragma once
// Hand-made zip archives for tests that need entries no honest zip tool writes: names that climb
// out of a folder, absolute names, links, sizes that lie. Entries are stored (not compressed); the
// bytes are put together here field by field so that tests do not trust the code under test.
#include <cstdint>
#include <string>
#include <vector>

namespace trolleysim_test {

struct RawZipEntry {
    std::string name;
    std::string data;
    std::uint32_t unixMode = 0100644;  // regular file; 0120777 makes a link, 040755 a folder
};

inline std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string ZipBytes(const std::vector<RawZipEntry>& entries) {
    auto u16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    std::string out, central;
    for (const RawZipEntry& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = Crc32(e.data);
        const std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
        u32(out, 0x04034b50);
        u16(out, 20);      // version needed
        u16(out, 0x0800);  // names are UTF-8
        u16(out, 0);       // stored
        u16(out, 0);       // time
        u16(out, 0x21);    // date: 1980-01-01
        u32(out, crc);
        u32(out, size);
        u32(out, size);
        u16(out, static_cast<std::uint32_t>(e.name.size()));
        u16(out, 0);
        out += e.name;
        out += e.data;

        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20);  // made on Unix, so the mode below counts
        u16(central, 20);
        u16(central, 0x0800);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, size);
        u32(central, size);
        u16(central, static_cast<std::uint32_t>(e.name.size()));
        u16(central, 0);  // extra
        u16(central, 0);  // comment
        u16(central, 0);  // disk
        u16(central, 0);  // internal attributes
        u32(central, e.unixMode << 16);
        u32(central, offset);
        central += e.name;
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    return out;
}

}  // namespace trolleysim_test
