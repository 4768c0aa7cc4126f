// Which server an address names, as the livery library tells a player whose pack did not come.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/http_download.h"

namespace {

TEST(HttpHost, TheHostAloneWithoutSchemeUserPortOrPath) {
    const struct {
        std::string url, host;
    } cases[] = {
        {"https://trolleysim.example.org/liveries/Repaints.zip", "trolleysim.example.org"},
        {"https://127.0.0.1:8443/Repaints.zip", "127.0.0.1"},
        {"HTTPS://Packs.Example.net?x=1#top", "Packs.Example.net"},
        {"https://user:secret@mirror.example.com:443/p.zip", "mirror.example.com"},
        {"https://[::1]:9000/p.zip", "[::1]"},
        // Nothing that reads as an address: shown as it was written.
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::io::HttpDownload::HostOf(c.url), c.host) << c.url;
}

}  // namespace
