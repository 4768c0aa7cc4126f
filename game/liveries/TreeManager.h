#pragma once
// Trees dressed for the map's season: autumn leaves on an autumn map, snow on a winter one, and the
// festive winter picture from 25 December to 7 January. The pictures are set a hundred trees a
// frame, so that a map with thousands of trees never stalls.
#include <ctime>
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/render/texture.h"
#include "game/shell/SceneFlow.h"

namespace game {

// One tree: takes a picture on its own material (its renderer's instance, never the shared one).
class Tree : public eng::Component {
public:
    void SetTexture(std::shared_ptr<eng::Texture> texture);
    // A tree shown later (a higher vegetation level) takes the season's picture when it appears.
    void OnEnable() override;
    template <class V>
    void Reflect(V&) {}
};

class TreeManager : public eng::Component {
public:
    std::string autumn, winter, winter_ng;  // pictures in the content folder
    eng::Ref<MapProperties> mapProperties;  // the scene's when not set
    bool useWinterNG = false;

    void Start() override;

    // Whether a local date and time lies in the holidays (25 December 00:00 to 7 January 00:00,
    // both ends included).
    static bool IsFestive(const std::tm& local);
    // How many trees have their picture (the state dump and tests follow the spreading).
    int treesDone() const { return treesDone_; }
    // The season's picture once the trees are being dressed (null in summer or before).
    const std::shared_ptr<eng::Texture>& seasonTexture() const { return texture_; }

    template <class V>
    void Reflect(V& v) {
        v("autumn", autumn);
        v("winter", winter);
        v("winter_ng", winter_ng);
        v("mapProperties", mapProperties);
    }

    // The picture chosen for a season and a date; empty for summer. Start uses the local time now.
    std::string TextureFor(int season, const std::tm& local);

private:
    eng::Task ApplyTextures(std::shared_ptr<eng::Texture> texture);
    int treesDone_ = 0;
    std::shared_ptr<eng::Texture> texture_;
};

}  // namespace game
