/*
 * Resolves shader names, stores material properties with per-name defaults, and keeps named
 * materials and textures for reuse. A description goes through MaterialFrom, which returns a
 * material already registered under that name or has Build make one, pulling in its pictures
 * through LoadTexture or RenderTextureNamed. The tables behind these calls share one mutex, which
 * must not be held while calling another function that takes it. Material's own setters take no
 * lock.
 */
#include "engine/render/material.h"

#include <array>
#include <mutex>

#include "engine/core/content.h"
#include "engine/core/log.h"

namespace eng {

namespace {

// Built on the first call and kept for the life of the process, so pointers into it stay valid.
// Standard() takes entry 0, so the default shader has to stay first.
std::array<Shader, 9>& Shaders() {
    static std::array<Shader, 9> s{
        Shader("Standard", ShaderKind::Lit, false, false),
        Shader("Unlit/Color", ShaderKind::Unlit, false, false),
        Shader("Unlit/Texture", ShaderKind::Unlit, false, false),
        Shader("Unlit/Transparent", ShaderKind::Unlit, true, false),
        Shader("Sprites/Default", ShaderKind::Unlit, true, false),
        Shader("Particles/Standard Unlit", ShaderKind::Unlit, true, false),
        Shader("Skybox/Procedural", ShaderKind::Sky, false, false),
        Shader("Skybox/Panoramic", ShaderKind::Sky, false, true),
        // Scene files made elsewhere name the lit shader this way too.
        Shader("Legacy Shaders/Diffuse", ShaderKind::Lit, false, false),
    };
    return s;
}

}  // namespace

// The match is exact and case-sensitive. An unknown name gives a warning and null, which the
// Material constructor turns into the standard shader.
Shader* Shader::Find(std::string_view name) {
    for (Shader& s : Shaders())
        if (s.name() == name) return &s;
    Log::Warning(std::string("shader not found: \"") + std::string(name) + "\"");
    return nullptr;
}

Shader* Shader::Standard() {
    return &Shaders()[0];
}

// ---------------------------------------------------------------- material

Material::Material(Shader* shader) : shader_(shader ? shader : Shader::Standard()) {}
Material::Material(std::string_view shaderName) : Material(Shader::Find(shaderName)) {}

// Property maps are copied, but textures are shared pointers: a new colour on the clone leaves the
// source alone, while changed pixels in a shared texture show in both. A new Material field has to
// be added here too, or clones lose it. The clone keeps the name but is not registered under it.
std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>(shader_);
    m->name = name;
    m->colors_ = colors_;
    m->floats_ = floats_;
    m->textures_ = textures_;
    m->textureST_ = textureST_;
    m->keywords_ = keywords_;
    m->renderQueue_ = renderQueue_;
    return m;
}

// Null falls back to the standard shader, as in the constructor. Properties already set are kept.
void Material::SetShader(Shader* s) {
    shader_ = s ? s : Shader::Standard();
}

// Looks up by view first, so a string key is built only for a property that is new.
void Material::SetColor(std::string_view prop, Color c) {
    auto it = colors_.find(prop);
    if (it == colors_.end())
        colors_.emplace(std::string(prop), c);
    else
        it->second = c;
}

// A stored value wins; otherwise the default depends on the name. The three sky defaults equal the
// top, horizon and ground colours of the Skybox component, so change them together.
Color Material::GetColor(std::string_view prop) const {
    if (auto it = colors_.find(prop); it != colors_.end()) return it->second;
    if (prop == "_Color" || prop == "_Tint") return Color::white();
    if (prop == "_SkyTint") return {0.36f, 0.56f, 0.86f, 1};
    if (prop == "_HorizonColor") return {0.78f, 0.85f, 0.93f, 1};
    if (prop == "_GroundColor") return {0.38f, 0.37f, 0.35f, 1};
    return Color::black();
}

void Material::SetFloat(std::string_view prop, float v) {
    auto it = floats_.find(prop);
    if (it == floats_.end())
        floats_.emplace(std::string(prop), v);
    else
        it->second = v;
}

// Highlights and reflections default to 1, which leaves them on for a material that never set
// them. A name without a default reads as 0.
float Material::GetFloat(std::string_view prop) const {
    if (auto it = floats_.find(prop); it != floats_.end()) return it->second;
    if (prop == "_Glossiness") return 0.5f;
    if (prop == "_SpecularHighlights" || prop == "_GlossyReflections" || prop == "_Exposure") return 1.0f;
    if (prop == "_SunSize") return 0.04f;
    return 0.0f;
}

// Null is stored like any other value: GetTexture then returns null, yet HasProperty reports true.
void Material::SetTexture(std::string_view prop, std::shared_ptr<Texture> t) {
    auto it = textures_.find(prop);
    if (it == textures_.end())
        textures_.emplace(std::string(prop), std::move(t));
    else
        it->second = std::move(t);
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view prop) const {
    auto it = textures_.find(prop);
    return it == textures_.end() ? nullptr : it->second;
}

// Scale and offset share one vector, scale in xy and offset in zw, the layout kMeshVertex expects
// in uMainST. Starting from the stored value keeps the other half: offset (0.5, 0) followed by
// scale (2, 2) gives (2, 2, 0.5, 0), which takes u 0.25 to 1.
void Material::SetTextureScale(std::string_view prop, Vector2 s) {
    Vector4 st = textureST_.count(prop) ? textureST_.find(prop)->second : Vector4(1, 1, 0, 0);
    st.x = s.x;
    st.y = s.y;
    textureST_[std::string(prop)] = st;
}

Vector2 Material::GetTextureScale(std::string_view prop) const {
    auto it = textureST_.find(prop);
    return it == textureST_.end() ? Vector2(1, 1) : Vector2(it->second.x, it->second.y);
}

void Material::SetTextureOffset(std::string_view prop, Vector2 o) {
    Vector4 st = textureST_.count(prop) ? textureST_.find(prop)->second : Vector4(1, 1, 0, 0);
    st.z = o.x;
    st.w = o.y;
    textureST_[std::string(prop)] = st;
}

Vector2 Material::GetTextureOffset(std::string_view prop) const {
    auto it = textureST_.find(prop);
    return it == textureST_.end() ? Vector2(0, 0) : Vector2(it->second.z, it->second.w);
}

// True only for values set explicitly; defaults from the getters and texture scale or offset do
// not count.
bool Material::HasProperty(std::string_view prop) const {
    return colors_.count(prop) || floats_.count(prop) || textures_.count(prop);
}

void Material::EnableKeyword(std::string_view k) {
    keywords_.emplace(k);
}
void Material::DisableKeyword(std::string_view k) {
    if (auto it = keywords_.find(k); it != keywords_.end()) keywords_.erase(it);
}
bool Material::IsKeywordEnabled(std::string_view k) const {
    return keywords_.count(k) > 0;
}

// Either switch turns highlights off: the keyword wins even when the float is 1, and a float of 0
// or less is enough without the keyword.
bool Material::specularHighlightsOn() const {
    return !IsKeywordEnabled("_SPECULARHIGHLIGHTS_OFF") && GetFloat("_SpecularHighlights") > 0.0f;
}
bool Material::glossyReflectionsOn() const {
    return !IsKeywordEnabled("_GLOSSYREFLECTIONS_OFF") && GetFloat("_GlossyReflections") > 0.0f;
}

// ---------------------------------------------------------------- assets

namespace {
// The tables share ownership of their entries, so an asset stays alive until it is replaced or
// Clear runs, even if nothing else uses it. The transparent std::less allows lookups by
// string_view.
struct AssetTables {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures;
    std::map<std::string, bool, std::less<>> failedTextures;  // so a missing file is logged once
    std::map<std::string, std::shared_ptr<RenderTexture>, std::less<>> renderTextures;
};
AssetTables& Assets() {
    static AssetTables t;
    return t;
}

// Call this without the asset mutex held: both texture paths below lock it, and a std::mutex
// cannot be locked twice by one thread.
std::shared_ptr<Material> Build(const MaterialDesc& d) {
    Shader* s = Shader::Find(d.shader);
    auto m = std::make_shared<Material>(s);
    m->name = d.name;
    m->SetColor(d.color);
    m->SetFloat("_Glossiness", d.glossiness);
    m->SetFloat("_SpecularHighlights", d.specularHighlights);
    m->SetFloat("_GlossyReflections", d.glossyReflections);
    // Black emission sets neither property nor keyword; GetColor then returns black by default.
    if (d.emission.r > 0 || d.emission.g > 0 || d.emission.b > 0) {
        m->SetColor("_EmissionColor", d.emission);
        m->EnableKeyword("_EMISSION");
    }
    // Listed keywords add to the floats above, so _SPECULARHIGHLIGHTS_OFF here beats a
    // specularHighlights of 1.
    for (const std::string& k : d.keywords) m->EnableKeyword(k);
    // A render texture takes precedence over a main texture. If the main texture fails to load,
    // the material is still made, without one.
    if (!d.renderTexture.empty())
        m->SetMainTexture(RenderAssets::RenderTextureNamed(d.renderTexture));
    else if (!d.mainTexture.empty())
        if (auto t = RenderAssets::LoadTexture(d.mainTexture)) m->SetMainTexture(t);
    m->SetMainTextureScale(d.textureScale);
    m->SetTextureOffset("_MainTex", d.textureOffset);
    // A negative queue means unspecified and keeps the material's own default; 0 is a real value.
    if (d.renderQueue >= 0) m->SetRenderQueue(d.renderQueue);
    return m;
}
}  // namespace

// A nameless description yields a new, unregistered material each time. For a registered name the
// existing material is returned and the other fields of the description are ignored.
std::shared_ptr<Material> RenderAssets::MaterialFrom(const MaterialDesc& desc) {
    if (desc.name.empty()) return Build(desc);
    if (auto m = FindMaterial(desc.name)) return m;
    auto m = Build(desc);
    AddMaterial(desc.name, m);
    return m;
}

std::shared_ptr<Material> RenderAssets::FindMaterial(std::string_view name) {
    auto& a = Assets();
    std::lock_guard lock(a.mutex);
    auto it = a.materials.find(name);
    return it == a.materials.end() ? nullptr : it->second;
}

// Replaces an entry of the same name; holders of the earlier material keep it.
void RenderAssets::AddMaterial(std::string name, std::shared_ptr<Material> m) {
    auto& a = Assets();
    std::lock_guard lock(a.mutex);
    a.materials[std::move(name)] = std::move(m);
}

std::shared_ptr<Texture2D> RenderAssets::LoadTexture(std::string_view contentPath) {
    auto& a = Assets();
    {
        // The lock covers only the lookup, so other threads can use the tables during the slow
        // read and decode.
        std::lock_guard lock(a.mutex);
        if (auto it = a.textures.find(contentPath); it != a.textures.end()) return it->second;
        if (a.failedTextures.count(contentPath)) return nullptr;
    }
    std::string error;
    std::shared_ptr<Texture2D> tex;
    try {
        std::string bytes = Content::ReadFile(contentPath);
        auto decoded =
            Texture2D::FromPNG(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        error = decoded.error();
        tex = std::move(decoded).value_or(nullptr);
    } catch (const std::exception& e) {
        error = e.what();
        Log::Error(std::string("texture \"") + std::string(contentPath) + "\" not loaded: " + error);
    }
    std::lock_guard lock(a.mutex);
    // A failed path is remembered, so later calls return null without touching the file until
    // Clear.
    if (!tex) {
        a.failedTextures[std::string(contentPath)] = true;
        return nullptr;
    }
    tex->name = std::string(contentPath);
    a.textures[std::string(contentPath)] = tex;
    return tex;
}

// Size counts only on creation: asking for 256 x 256 and later 512 x 512 under one name returns
// the first object. Lookup and insertion share one lock, so concurrent callers get the same
// texture.
std::shared_ptr<RenderTexture> RenderAssets::RenderTextureNamed(std::string_view name, int width,
                                                                int height) {
    auto& a = Assets();
    std::lock_guard lock(a.mutex);
    if (auto it = a.renderTextures.find(name); it != a.renderTextures.end()) return it->second;
    auto rt = std::make_shared<RenderTexture>(width, height);
    rt->name = std::string(name);
    a.renderTextures[std::string(name)] = rt;
    return rt;
}

// Drops only the tables' references; assets held elsewhere live on, but the same name later gives
// a different object. Failed paths get another try.
void RenderAssets::Clear() {
    auto& a = Assets();
    std::lock_guard lock(a.mutex);
    a.materials.clear();
    a.textures.clear();
    a.failedTextures.clear();
    a.renderTextures.clear();
}

}  // namespace eng
