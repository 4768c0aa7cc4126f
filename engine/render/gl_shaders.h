/*
 * Supplies GLSL text in vertex and fragment pairs: kMeshVertex feeds both kLitFragment and
 * kUnlitFragment, while the sky, depth and UI sources pair among themselves. Values pass between
 * stages by name, so renaming an output means renaming it in the fragment sources that read it.
 * The sky gradient is written out twice, in Sky() and in kSkyFragment; reflections follow the
 * background's gradient only while both keep the same exponents. Vertex colour sits at location 3
 * for meshes but at 2 for the UI, so their vertex arrays are not interchangeable.
 */
#pragma once
// GLSL 3.30 sources of the renderer's programs (internal).
//
// The mesh programs are built in variants: what a draw does not use (shadows, highlights,
// reflections) is left out when the program is compiled rather than skipped by a uniform, because a
// software rasteriser runs both sides of a branch for every pixel and only masks the result. The
// variant's `#define`s go right after the `#version` line (SHADOWS 0 none, 1 one tap, 2 four taps;
// SPECULAR, REFLECTIONS and TEXTURED 0 or 1; without a texture the white one would be sampled).

namespace eng::gpu::glsl {

// GLSL does not read an undefined name in an #if as 0, the way C does, so SHADOWS needs a value
// even in the plain variant. The normal is brought to unit length before the shadow offset, which
// makes uShadowNormalOffset a world distance whatever scale uNormalMat carries; the 1e-12 floor
// avoids dividing by zero for a zero normal. Only the lookup point moves, not gl_Position.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uMainST;
uniform mat4 uShadowVP;
uniform float uShadowNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec4 vShadow;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUV = aUV * uMainST.xy + uMainST.zw;
    vColor = aColor;
#if SHADOWS
    // Looking the shadow up a little off the surface keeps a face from shadowing itself.
    vShadow = uShadowVP * vec4(w.xyz + vNormal * inversesqrt(max(dot(vNormal, vNormal), 1e-12)) * uShadowNormalOffset, 1.0);
#else
    vShadow = vec4(0.0);
#endif
    gl_Position = uViewProj * w;
}
)";

// Light builds up in order: ambient and sun, highlight, reflection, emission, fog. Emission is
// therefore untouched by shadows but still fades into fog. Back faces flip the normal so that both
// sides can be lit. Shadow() runs only where the surface faces the sun, returns 1 outside the map,
// and grows the bias from 1 times when facing the sun to 3 times at grazing angles. With uGloss
// 0.5 the highlight exponent is exp2(6) = 64 and its strength 0.325. Fog from 300 to 1000 is half
// mixed in at distance 650.
inline constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec4 vShadow;
out vec4 oColor;
uniform sampler2D uMainTex;
uniform vec4 uColor;
uniform float uGloss;
uniform vec3 uEmission;
uniform vec3 uSunDir;      // the way the light travels
uniform vec3 uSunColor;    // colour times intensity; black without a sun
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec4 uViewDir;     // the camera's forward; w 1 for an orthographic camera
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyGround;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform float uShadowBias;
uniform vec4 uFog;         // start, end, on
uniform vec3 uFogColor;

vec3 Sky(vec3 d) {
    return d.y > 0.0 ? mix(uSkyHorizon, uSkyTop, pow(clamp(d.y, 0.0, 1.0), 0.6))
                     : mix(uSkyHorizon, uSkyGround, pow(clamp(-d.y, 0.0, 1.0), 0.4));
}

float Shadow(vec3 n, vec3 l) {
#if SHADOWS == 0
    return 1.0;
#else
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    p.z -= uShadowBias * (1.0 + 2.0 * (1.0 - dot(n, l)));
    float s = 0.0;
#if SHADOWS == 2
    // Four filtered taps a texel apart: a 4 x 4 texel soft edge for the price of four.
    s += texture(uShadowMap, vec3(p.xy + vec2(-1.0, -1.0) * uShadowTexel, p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(1.0, -1.0) * uShadowTexel, p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(-1.0, 1.0) * uShadowTexel, p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(1.0, 1.0) * uShadowTexel, p.z));
    s *= 0.25;
#else
    s = texture(uShadowMap, p);
#endif
    return mix(1.0, s, uShadowStrength);
#endif
}

void main() {
#if TEXTURED
    vec4 base = uColor * texture(uMainTex, vUV) * vColor;
#else
    vec4 base = uColor * vColor;
#endif
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uSunDir;
    // An orthographic camera looks the same way from every pixel: a highlight that follows the
    // direction to its position would paint a spot where none can be seen (the map from above).
    vec3 v = uViewDir.w > 0.5 ? -uViewDir.xyz : normalize(uCamPos - vWorld);
    float ndl = max(dot(n, l), 0.0);
    float sh = ndl > 0.0 ? Shadow(n, l) : 1.0;
    vec3 col = base.rgb * (uAmbient + uSunColor * ndl * sh);
#if SPECULAR
    {
        vec3 h = normalize(l + v);
        float power = exp2(uGloss * 10.0 + 1.0);
        float spec = pow(max(dot(n, h), 0.0), power) * mix(0.05, 0.6, uGloss);
        col += uSunColor * spec * sh * ndl;
    }
#endif
#if REFLECTIONS
    {
        vec3 r = reflect(-v, n);
        float f = pow(1.0 - max(dot(n, v), 0.0), 5.0);
        float k = clamp(mix(0.04, 1.0, f) * uGloss * uGloss, 0.0, 1.0) * 0.5;
        col = mix(col, Sky(r), k);
    }
#endif
    col += uEmission;
    if (uFog.z > 0.0) {
        float d = length(uCamPos - vWorld);
        col = mix(col, uFogColor, clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0));
    }
    oColor = vec4(col, base.a);
}
)";

// The clip tests the final alpha, after all factors are multiplied: texel alpha 0.8 times uColor
// alpha 0.5 gives 0.4, which a uAlphaClip of 0.5 discards. The comparison is strict, so a clip of
// 0 keeps fully transparent pixels.
inline constexpr const char* kUnlitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec4 vShadow;
out vec4 oColor;
uniform sampler2D uMainTex;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uAlphaClip;
void main() {
#if TEXTURED
    vec4 c = uColor * texture(uMainTex, vUV) * vColor;
#else
    vec4 c = uColor * vColor;
#endif
    if (c.a < uAlphaClip) discard;
    oColor = vec4(c.rgb + uEmission, c.a);
}
)";

// Needs no vertex buffer: ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers
// the whole screen. Depth comes out as exactly 1, the far plane, so against a depth buffer cleared
// to 1 the sky passes a less-or-equal test but not a less test.
inline constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
out vec4 oColor;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform float uRotation;   // radians about the vertical
uniform float uExposure;
uniform int uPanoramic;
uniform sampler2D uMainTex;
uniform vec4 uColor;
void main() {
    vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(p.xyz / p.w - uCamPos);
    float c = cos(uRotation), s = sin(uRotation);
    vec3 r = vec3(c * d.x - s * d.z, d.y, s * d.x + c * d.z);
    vec3 col;
    if (uPanoramic == 1) {
        vec2 uv = vec2(atan(r.x, r.z) / 6.2831853 + 0.5, asin(clamp(r.y, -1.0, 1.0)) / 3.1415927 + 0.5);
        col = texture(uMainTex, uv).rgb * uColor.rgb;
    } else {
        col = r.y > 0.0 ? mix(uSkyHorizon, uSkyTop, pow(clamp(r.y, 0.0, 1.0), 0.6))
                        : mix(uSkyHorizon, uSkyGround, pow(clamp(-r.y, 0.0, 1.0), 0.4));
        float sun = dot(d, -uSunDir);
        if (uSunSize > 0.0 && sun > 0.0)
            col += uSunColor * smoothstep(1.0 - uSunSize * uSunSize * 0.5, 1.0, sun);
    }
    oColor = vec4(col * uExposure, 1.0);
}
)";

// Reads position alone, so a mesh vertex array works here unchanged. The normal offset is not
// applied in this pass.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (uModel * vec4(aPos, 1.0)); }
)";

// Empty on purpose: the depth value is written by the fixed pipeline, and no colour output is
// declared.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Maps pixels to clip space with the origin at the bottom left and y upwards: on an 800 x 600
// uScreen, (400, 150) becomes (0, -0.5). Both parts of uScreen must be non-zero.
inline constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The texture is sampled for every pixel, so a plain coloured shape needs a white texture bound to
// come out as vColor.
inline constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
out vec4 oColor;
uniform sampler2D uMainTex;
void main() { oColor = texture(uMainTex, vUV) * vColor; }
)";

}  // namespace eng::gpu::glsl
