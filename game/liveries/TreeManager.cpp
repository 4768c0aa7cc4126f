/*
 * Picks one picture from the map's season and the local date, then spreads it over the trees below
 * the manager. Start makes the choice once and hands the loaded picture to ApplyTextures, which
 * publishes it in texture_ and dresses the trees over several frames. A tree enabled later fetches
 * it from there by itself.
 */
#include "game/liveries/TreeManager.h"

#include <vector>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "game/shell/SceneFlow.h"

namespace game {

void Tree::SetTexture(std::shared_ptr<eng::Texture> texture) {
    auto* renderer = GetComponent<eng::MeshRenderer>();
    if (!renderer) return;
    renderer->material()->SetMainTexture(std::move(texture));
}

void Tree::OnEnable() {
    const TreeManager* m = GetComponentInParent<TreeManager>();
    // Before texture_ is set the tree keeps its picture, and ApplyTextures deals with it.
    if (m && m->seasonTexture()) SetTexture(m->seasonTexture());
}

bool TreeManager::IsFestive(const std::tm& local) {
    // tm_mon counts from 0, so December is 11 there and 12 here.
    const int month = local.tm_mon + 1, day = local.tm_mday;
    if (month == 12) return day >= 25;
    if (month == 1)
        return day < 7 || (day == 7 && local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0);
    return false;
}

std::string TreeManager::TextureFor(int season, const std::tm& local) {
    switch (static_cast<MapSeason>(season)) {
        case MapSeason::Summer:
            return {};
        case MapSeason::Autumn:
            return autumn;
        case MapSeason::Winter:
            // Written only for winter; other seasons leave the flag as it was.
            useWinterNG = IsFestive(local);
            return useWinterNG ? winter_ng : winter;
    }
    return {};
}

void TreeManager::Start() {
    if (!mapProperties) mapProperties = FindMapProperties(world());
    if (!mapProperties) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string file = TextureFor(static_cast<int>(mapProperties->season), local);
    if (file.empty()) return;
    StartTask(ApplyTextures(eng::RenderAssets::LoadTexture(file)));
}

eng::Task TreeManager::ApplyTextures(std::shared_ptr<eng::Texture> texture) {
    if (!texture) co_return;
    co_await eng::WaitSeconds{0.5f};
    // Published before the trees are collected, so one enabled during the spreading finds it.
    texture_ = texture;
    std::vector<Tree*> trees = gameObject().GetComponentsInChildren<Tree>();
    // With 250 trees the frames take tree 0, then 1 to 100, 101 to 200 and 201 to 249.
    for (std::size_t i = 0; i < trees.size(); ++i) {
        trees[i]->SetTexture(texture);
        treesDone_ = static_cast<int>(i) + 1;
        // The first frame takes tree 0, each later one the next hundred.
        if (i % 100 == 0) co_await eng::NextFrame{};
    }
}

}  // namespace game
