#pragma once
// Shaders by name and materials: a shader plus named colours, floats, textures and keywords.
//
// Shaders the renderer knows:
//   "Standard"             lit: "_Color", "_MainTex", "_Glossiness", "_SpecularHighlights",
//                          "_GlossyReflections", "_EmissionColor" (lamps: added to the lit colour);
//                          keywords "_SPECULARHIGHLIGHTS_OFF", "_GLOSSYREFLECTIONS_OFF"
//   "Unlit/Color", "Unlit/Texture"           no lighting
//   "Unlit/Transparent", "Sprites/Default", "Particles/Standard Unlit"   alpha-blended, no lighting
//   "Skybox/Procedural"    gradient sky: "_SkyTint" (top), "_HorizonColor", "_GroundColor",
//                          "_SunSize", "_Exposure", "_Rotation" (degrees about the vertical)
//   "Skybox/Panoramic"     "_MainTex" as a latitude-longitude image, "_Tint", "_Exposure", "_Rotation"
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace eng {

enum class ShaderKind { Lit, Unlit, Sky };

class Shader {
public:
    // nullptr (with a warning) for a name the renderer does not know.
    static Shader* Find(std::string_view name);
    static Shader* Standard();

    const std::string& name() const { return name_; }
    ShaderKind kind() const { return kind_; }
    bool transparent() const { return transparent_; }
    bool panoramic() const { return panoramic_; }
    int renderQueue() const { return transparent_ ? 3000 : (kind_ == ShaderKind::Sky ? 1000 : 2000); }

    Shader(std::string name, ShaderKind kind, bool transparent, bool panoramic)
        : name_(std::move(name)), kind_(kind), transparent_(transparent), panoramic_(panoramic) {}

private:
    std::string name_;
    ShaderKind kind_;
    bool transparent_;
    bool panoramic_;
};

class Material {
public:
    // A null shader falls back to "Standard".
    explicit Material(Shader* shader = nullptr);
    explicit Material(std::string_view shaderName);
    // A copy: the same shader, values, textures (shared) and keywords.
    std::shared_ptr<Material> Clone() const;

    std::string name;
    Shader* shader() const { return shader_; }
    void SetShader(Shader* s);

    // "_Color"
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    // "_MainTex"
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void SetMainTextureScale(Vector2 s) { SetTextureScale("_MainTex", s); }

    void SetColor(std::string_view prop, Color c);
    Color GetColor(std::string_view prop) const;  // white for "_Color" when unset, else black
    void SetFloat(std::string_view prop, float v);
    float GetFloat(std::string_view prop) const;  // the shader's default when unset
    void SetInt(std::string_view prop, int v) { SetFloat(prop, static_cast<float>(v)); }
    void SetTexture(std::string_view prop, std::shared_ptr<Texture> t);
    std::shared_ptr<Texture> GetTexture(std::string_view prop) const;
    void SetTextureScale(std::string_view prop, Vector2 s);
    Vector2 GetTextureScale(std::string_view prop) const;
    void SetTextureOffset(std::string_view prop, Vector2 o);
    Vector2 GetTextureOffset(std::string_view prop) const;
    bool HasProperty(std::string_view prop) const;

    void EnableKeyword(std::string_view k);
    void DisableKeyword(std::string_view k);
    bool IsKeywordEnabled(std::string_view k) const;
    std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

    // Draw order: < 2500 opaque, from there alpha-blended and drawn back to front. -1: the shader's.
    int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : shader_->renderQueue(); }
    void SetRenderQueue(int q) { renderQueue_ = q; }
    bool transparent() const { return renderQueue() >= 2500; }

    // What the lit shader uses, with keywords and floats combined.
    bool specularHighlightsOn() const;
    bool glossyReflectionsOn() const;

private:
    Shader* shader_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, Vector4, std::less<>> textureST_;  // scale xy, offset zw
    std::set<std::string, std::less<>> keywords_;
    int renderQueue_ = -1;
};

// A material as scene files describe it. Materials with the same non-empty name share one instance
// (see RenderAssets), so a change to one is seen by every renderer that uses it.
struct MaterialDesc {
    std::string name;
    std::string shader = "Standard";
    Color color = Color::white();
    std::string mainTexture;    // a PNG in the content folder
    std::string renderTexture;  // or a named render texture (a mirror, a monitor): wins over mainTexture
    Vector2 textureScale{1, 1};
    Vector2 textureOffset{0, 0};
    float glossiness = 0.5f;
    float specularHighlights = 1;
    float glossyReflections = 1;
    Color emission = Color::black();
    std::vector<std::string> keywords;
    int renderQueue = -1;

    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("shader", shader);
        v("color", color);
        v("mainTexture", mainTexture);
        v("renderTexture", renderTexture);
        v("textureScale", textureScale);
        v("textureOffset", textureOffset);
        v("glossiness", glossiness);
        v("specularHighlights", specularHighlights);
        v("glossyReflections", glossyReflections);
        v("emission", emission);
        v("keywords", keywords);
        v("renderQueue", renderQueue);
    }
};

// Process-wide named assets made from scene data.
class RenderAssets {
public:
    // The named material, made from `desc` the first time; an unnamed desc always makes a new one.
    static std::shared_ptr<Material> MaterialFrom(const MaterialDesc& desc);
    static std::shared_ptr<Material> FindMaterial(std::string_view name);
    static void AddMaterial(std::string name, std::shared_ptr<Material> m);
    // A PNG from the content folder, decoded once; nullptr (logged) when missing or broken.
    static std::shared_ptr<Texture2D> LoadTexture(std::string_view contentPath);
    // A named render texture shared by the camera that fills it and the screens that show it.
    static std::shared_ptr<RenderTexture> RenderTextureNamed(std::string_view name, int width = 512,
                                                             int height = 512);
    static void Clear();
};

}  // namespace eng
