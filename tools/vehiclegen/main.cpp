// vehiclegen: writes the vehicle templates, default liveries and layout guides from the model table.
//
//   vehiclegen <models.json> <content dir>           write what changed (trams.json beside the table too)
//   vehiclegen --check <models.json> <content dir>   report stale files, write nothing (exit 1)
//
// Every output is made in memory first: a faulty table writes nothing and exits 2 with the reason.
// A file is only rewritten when its content changes (for pictures: when the pixels change), so a
// build that changes nothing touches nothing.
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/io/result.h"
#include "engine/render/texture.h"
#include "tools/vehiclegen/livery.h"
#include "tools/vehiclegen/model.h"
#include "tools/vehiclegen/repaints.h"
#include "tools/vehiclegen/tram.h"
#include "tools/vehiclegen/vehicle.h"

namespace fs = std::filesystem;
using namespace vehiclegen;

namespace {

struct Output {
    fs::path path;
    std::string text;              // a template
    const Image* image = nullptr;  // or a picture
};

std::shared_ptr<eng::Texture2D> ToTexture(const Image& img) {
    auto tex = std::make_shared<eng::Texture2D>(img.width(), img.height(), eng::TextureFormat::RGBA32, false);
    std::vector<eng::Color32> px(static_cast<size_t>(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            Rgba8 c = img.At(x, y);
            // Texture rows run from the bottom; the image's from the top.
            px[static_cast<size_t>(img.height() - 1 - y) * img.width() + x] = {c.r, c.g, c.b, c.a};
        }
    tex->SetPixels32(px);
    return tex;
}

bool SameText(const fs::path& p, const std::string& text) {
    auto r = eng::io::ReadFileBytes(p, 64u << 20);
    return r.ok() && r.value() == text;
}

bool SamePicture(const fs::path& p, const eng::Texture2D& tex) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    auto old = eng::Texture2D::FromPNGFile(p).value_or(nullptr);
    return old && old->width() == tex.width() && old->height() == tex.height() &&
           old->pixels32() == tex.pixels32();
}

int Run(bool check, const fs::path& table, const fs::path& content) {
    std::vector<Model> models, trams;
    // The trams' table lies beside the trolleybuses' one, in the same format.
    const fs::path tramTable = table.parent_path() / "trams.json";
    try {
        models = ReadModels(table);
        std::error_code ec;
        if (fs::is_regular_file(tramTable, ec)) trams = ReadModels(tramTable);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vehiclegen: %s\n", e.what());
        return 2;
    }
    // Build everything before writing anything.
    std::vector<Image> images;
    images.reserve(models.size() * 2);
    std::vector<Output> outputs;
    try {
        for (const Model& m : models) {
            outputs.push_back({content / "templates" / (m.name + ".json"), TemplateText(m), nullptr});
            images.push_back(PaintLivery(m));
            images.push_back(PaintLayoutGuide(m));
        }
        for (const Model& m : trams) {
            outputs.push_back({content / "templates" / (m.name + ".json"), TramTemplateText(m), nullptr});
            images.push_back(PaintLivery(m));
            images.push_back(PaintLayoutGuide(m));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vehiclegen: %s\n", e.what());
        return 2;
    }
    for (size_t i = 0; i < models.size() + trams.size(); ++i) {
        const Model& m = i < models.size() ? models[i] : trams[i - models.size()];
        outputs.push_back({content / LiveryPath(m), {}, &images[i * 2]});
        outputs.push_back({content / LayoutGuidePath(m), {}, &images[i * 2 + 1]});
    }
    // The liveries of the pack, beside each model's own.
    std::vector<std::vector<NamedLivery>> extras;
    extras.reserve(models.size());
    try {
        for (const Model& m : models) extras.push_back(PaintExtraLiveries(m));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vehiclegen: %s\n", e.what());
        return 2;
    }
    for (size_t i = 0; i < models.size(); ++i)
        for (const NamedLivery& l : extras[i])
            outputs.push_back({content / ExtraLiveryPath(models[i], l.name), {}, &l.picture});

    int stale = 0, written = 0;
    for (const Output& o : outputs) {
        std::string bytes = o.text;
        bool same;
        if (o.image) {
            auto tex = ToTexture(*o.image);
            same = SamePicture(o.path, *tex);
            if (!same && !check) {
                std::vector<std::uint8_t> png = tex->EncodeToPNG();
                if (png.empty()) {
                    std::fprintf(stderr, "vehiclegen: %s: the picture could not be encoded\n",
                                 o.path.c_str());
                    return 3;
                }
                bytes.assign(png.begin(), png.end());
            }
        } else {
            same = SameText(o.path, o.text);
        }
        if (same) continue;
        if (check) {
            std::fprintf(stderr, "vehiclegen: %s is not what the table makes\n", o.path.c_str());
            ++stale;
            continue;
        }
        std::error_code ec;
        fs::create_directories(o.path.parent_path(), ec);
        eng::io::Status s = eng::io::WriteFileAtomically(o.path, bytes);
        if (!s.ok()) {
            std::fprintf(stderr, "vehiclegen: %s not written: %s\n", o.path.c_str(), s.error().c_str());
            return 3;
        }
        ++written;
    }
    if (check) {
        if (stale)
            std::fprintf(stderr, "vehiclegen: %d file(s) out of date; build to regenerate them\n", stale);
        return stale ? 1 : 0;
    }
    std::printf("vehiclegen: %zu models, %zu trams, %d file(s) written\n", models.size(), trams.size(),
                written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool check = false;
    if (!args.empty() && args[0] == "--check") {
        check = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vehiclegen [--check] <models.json> <content dir>\n");
        return 2;
    }
    eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
    return Run(check, args[0], args[1]);
}
