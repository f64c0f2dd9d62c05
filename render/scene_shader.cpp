/*
 * Keeps the GLSL of the scene's draws as one text and turns it into linked OpenGL programs. The
 * text holds several main functions behind ENTRY_ defines, so compileShaderEntry puts a small
 * header in front of it that switches on one of them, and buildShaderProgram joins a vertex entry
 * with an optional fragment entry. After linking, the uniform block bindings, texture units and
 * the starting flipY are stored in the program itself, so they need no repeating per draw. The
 * compiling functions need a current OpenGL context on the calling thread. A failure is logged
 * with the driver's text and comes back as 0, with the GL objects made so far released.
 */
#include "render/scene_shader.h"

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace orvane {

namespace {

// Shared by every entry point: the constant blocks, the textures and the lighting functions. Depth
// runs 0 (near) to 1 (far) in clip space as the matrices produce it; toClip maps it to GL's range and
// flips y for scenes drawn into offscreen targets, which the user interface shows with row 0 on top.
constexpr std::string_view kSource = R"GLSL(
layout(std140) uniform FrameConstants {
    mat4 viewProjection;
    mat4 lightViewProjection;
    mat4 inverseViewProjection;
    vec4 cameraPosition;
    vec4 lightDirection;
    vec4 lightColor;
    vec4 ambientUp;
    vec4 ambientDown;
    vec4 ambientAway;
    vec4 fogColor;
    vec4 fogRange;
    vec4 skyZenith;
    vec4 skyHorizon;
    vec4 skyGround;
    vec4 sunDirection;
    vec4 moonDirection;
    vec4 sunColor;
    vec4 moonColor;
    vec4 starPole;
    vec4 skyFlags;
};

// Per decal; meshes read theirs per instance (instanceWorld and the rest below).
layout(std140) uniform ObjectConstants {
    mat4 world;
    mat4 normalMatrix;
    vec4 tint;
    vec4 uvRect;
    vec4 layers;
    vec4 material;
};

layout(std140) uniform MaterialConstants {
    vec4 materialLooks[20];
};

uniform float flipY;

uniform sampler2D decalTexture;
uniform sampler2D layer0;
uniform sampler2D layer1;
uniform sampler2DShadow shadowMap;
uniform sampler2D skyBack;
uniform sampler2D skyDown;
uniform sampler2D skyFront;
uniform sampler2D skyLeft;
uniform sampler2D skyRight;
uniform sampler2D skyUp;
uniform sampler2D sunPicture;
uniform sampler2D moonPicture;
uniform sampler2DArray materialSurfaces;
uniform sampler2DArray materialReliefs;

vec4 toClip(vec4 p) {
    return vec4(p.x, p.y * flipY, 2.0 * p.z - p.w, p.w);
}

float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec2 saturate(vec2 x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }

// The cubic step from e0 to e1; e0 may exceed e1, which inverts it.
float step3(float e0, float e1, float x) {
    if (e0 == e1) return x < e0 ? 0.0 : 1.0;
    float t = saturate((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

float lightReaching(vec3 worldPosition, vec3 normal) {
    if (cameraPosition.w < 0.5) return 1.0;
    vec4 q = lightViewProjection * vec4(worldPosition + normal * 0.08, 1.0);
    vec3 p = q.xyz / q.w;
    vec2 uv = vec2(p.x * 0.5 + 0.5, 0.5 + p.y * 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || p.z > 1.0) return 1.0;
    float spread = lightDirection.w * fogRange.z;
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            sum += texture(shadowMap, vec3(uv + vec2(float(x), float(y)) * spread, p.z - 0.0002));
        }
    }
    vec2 edge = saturate((0.5 - abs(uv - 0.5)) * 12.0);
    return mix(1.0, sum / 9.0, min(edge.x, edge.y));
}

vec3 fogged(vec3 color, vec3 worldPosition) {
    float past = max(distance(worldPosition, cameraPosition.xyz) - fogRange.x, 0.0);
    float linearFog = saturate(past / max(fogRange.y - fogRange.x, 0.001));
    float haze = 1.0 - exp(-fogColor.w * past);
    return mix(color, fogColor.rgb, max(linearFog, haze));
}

vec3 skyGradient(vec3 d) {
    if (d.y >= 0.0) return mix(skyHorizon.rgb, skyZenith.rgb, pow(saturate(d.y), 0.5));
    return mix(skyHorizon.rgb, skyGround.rgb, saturate(-d.y * 6.0));
}

vec3 ambientAt(vec3 normal, float facing) {
    return mix(ambientDown.rgb, ambientUp.rgb, normal.y * 0.5 + 0.5) + ambientAway.rgb * saturate(-facing);
}

struct Surface {
    vec3 tint;
    float roughness;
    vec3 normal;
    float occlusion;
    float metal;
};

vec3 unpackNormal(vec4 relief) {
    vec2 xy = relief.rg * 2.0 - 1.0;
    return vec3(xy, sqrt(saturate(1.0 - dot(xy, xy))));
}

// The material stuck to the part by its own position in studs, projected from the three axes.
Surface materialSurface(vec3 studs, vec3 normal, int index) {
    vec3 weight = pow(abs(normal), vec3(4.0));
    weight /= (weight.x + weight.y + weight.z + 1e-5);
    vec3 p = studs / materialLooks[index].x;
    float slice = float(index);
    vec4 sX = texture(materialSurfaces, vec3(p.zy, slice));
    vec4 sY = texture(materialSurfaces, vec3(p.xz, slice));
    vec4 sZ = texture(materialSurfaces, vec3(p.xy, slice));
    vec4 rX = texture(materialReliefs, vec3(p.zy, slice));
    vec4 rY = texture(materialReliefs, vec3(p.xz, slice));
    vec4 rZ = texture(materialReliefs, vec3(p.xy, slice));
    vec4 surface = sX * weight.x + sY * weight.y + sZ * weight.z;
    vec4 relief = rX * weight.x + rY * weight.y + rZ * weight.z;
    vec3 nX = unpackNormal(rX);
    vec3 nY = unpackNormal(rY);
    vec3 nZ = unpackNormal(rZ);
    vec3 tX = vec3(nX.xy + normal.zy, abs(nX.z) * normal.x);
    vec3 tY = vec3(nY.xy + normal.xz, abs(nY.z) * normal.y);
    vec3 tZ = vec3(nZ.xy + normal.xy, abs(nZ.z) * normal.z);
    Surface s;
    s.normal = normalize(tX.zyx * weight.x + tY.xzy * weight.y + tZ.xyz * weight.z);
    s.tint = surface.rgb * 2.0;
    s.roughness = surface.a;
    s.occlusion = relief.b;
    s.metal = relief.a;
    return s;
}

// Physically based shading with the one main light.
vec3 shade(vec3 albedo, vec3 normal, vec3 worldPosition, Surface surface, int index) {
    vec4 look = materialLooks[index];
    if (look.w > 0.5) return fogged(albedo * 1.5, worldPosition) * lightColor.w;
    float metallic = look.z * surface.metal;
    float roughness = clamp(surface.roughness, 0.03, 1.0);
    vec3 toLight = -lightDirection.xyz;
    vec3 toCamera = normalize(cameraPosition.xyz - worldPosition);
    vec3 halfway = normalize(toLight + toCamera);
    float facing = dot(normal, toLight);
    float nl = saturate(facing);
    float nv = max(dot(normal, toCamera), 0.001);
    float nh = saturate(dot(normal, halfway));
    float vh = saturate(dot(toCamera, halfway));

    float a = roughness * roughness;
    float a2 = a * a;
    float dd = nh * nh * (a2 - 1.0) + 1.0;
    float D = a2 / (3.14159265 * dd * dd);
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    float V = (nl / (nl * (1.0 - k) + k)) * (nv / (nv * (1.0 - k) + k));
    vec3 f0 = mix(vec3(look.y), albedo, metallic);
    vec3 F = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    vec3 specular = D * V * F / (4.0 * nl * nv + 0.0001);
    vec3 diffuse = (1.0 - F) * (1.0 - metallic) * albedo;
    vec3 color = (diffuse + specular * 3.14159265) * lightColor.rgb * nl * lightReaching(worldPosition, normal);

    vec3 ambient = ambientAt(normal, facing);
    color += ambient * albedo * (1.0 - metallic) * surface.occlusion;

    vec3 r = reflect(-toCamera, normal);
    vec3 ground = (ambientUp.rgb + ambientDown.rgb) * 0.5;
    vec3 mirrored = r.y >= 0.0 ? skyGradient(r) : mix(skyHorizon.rgb, ground, saturate(-r.y * 4.0));
    vec3 blurry = (skyZenith.rgb + skyHorizon.rgb) * 0.25 + ground * 0.5;
    vec3 environment = mix(mirrored, blurry, roughness);
    environment = mix(environment, vec3(dot(environment, vec3(0.3, 0.59, 0.11))), 0.6);
    vec3 grazing = f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(1.0 - nv, 5.0);
    float strength = mix((1.0 - roughness) * (1.0 - roughness), 1.0, metallic);
    color += environment * grazing * strength * surface.occlusion;
    color += ambient * albedo * metallic * 0.5 * surface.occlusion;
    return fogged(color, worldPosition) * lightColor.w;
}

// Diffuse light only, for decals.
vec3 lit(vec3 albedo, vec3 normal, vec3 worldPosition) {
    float facing = dot(normal, -lightDirection.xyz);
    vec3 color = albedo * (ambientAt(normal, facing) + lightColor.rgb * saturate(facing) *
                                                          lightReaching(worldPosition, normal));
    return fogged(color, worldPosition) * lightColor.w;
}

#if defined(ENTRY_vsMain)
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inUv;
// The instance's constants: world matrix, normal matrix, linear tint, then layer 0 present, layer 1
// present and the material index.
layout(location = 4) in mat4 instanceWorld;
layout(location = 8) in mat3 instanceNormalMatrix;
layout(location = 11) in vec4 instanceTint;
layout(location = 12) in vec4 instanceExtra;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec3 vWorldPosition;
out vec3 vStuds;
out vec3 vLocalNormal;
flat out mat3 vNormalMatrix;
flat out vec4 vExtra;
void main() {
    vec4 worldPosition = instanceWorld * vec4(inPosition, 1.0);
    gl_Position = toClip(viewProjection * worldPosition);
    vNormal = instanceNormalMatrix * inNormal;
    vColor = inColor * instanceTint;
    vUv = inUv;
    vWorldPosition = worldPosition.xyz;
    vStuds = inPosition * vec3(length(instanceWorld[0].xyz), length(instanceWorld[1].xyz),
                               length(instanceWorld[2].xyz));
    vLocalNormal = inNormal;
    vNormalMatrix = instanceNormalMatrix;
    vExtra = instanceExtra;
}
#endif

#if defined(ENTRY_psMain)
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec3 vWorldPosition;
in vec3 vStuds;
in vec3 vLocalNormal;
flat in mat3 vNormalMatrix;
flat in vec4 vExtra;
out vec4 fragColor;
void main() {
    int index = int(vExtra.z);
    Surface surface = materialSurface(vStuds, normalize(vLocalNormal), index);
    vec3 color = vColor.rgb * surface.tint;
    if (vExtra.x > 0.5) {
        vec4 picture = texture(layer0, vUv);
        color = mix(color, picture.rgb, picture.a);
    }
    if (vExtra.y > 0.5) {
        vec4 picture = texture(layer1, vUv);
        color = mix(color, picture.rgb, picture.a);
    }
    vec3 normal = normalize(vNormalMatrix * surface.normal);
    fragColor = vec4(shade(color, normal, vWorldPosition, surface, index), vColor.a);
}
#endif

#if defined(ENTRY_vsShadow)
layout(location = 0) in vec3 inPosition;
layout(location = 4) in mat4 instanceWorld;
void main() {
    gl_Position = toClip(lightViewProjection * (instanceWorld * vec4(inPosition, 1.0)));
}
#endif

#if defined(ENTRY_vsDecal)
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
out vec3 vNormal;
out vec2 vUv;
out vec3 vWorldPosition;
void main() {
    vec4 worldPosition = world * vec4(inPosition, 1.0);
    gl_Position = toClip(viewProjection * worldPosition);
    vNormal = mat3(normalMatrix) * vec3(0.0, 0.0, 1.0);
    vUv = mix(uvRect.xy, uvRect.zw, inUv);
    vWorldPosition = worldPosition.xyz;
}
#endif

#if defined(ENTRY_psDecal)
in vec3 vNormal;
in vec2 vUv;
in vec3 vWorldPosition;
out vec4 fragColor;
void main() {
    vec4 c = texture(decalTexture, vUv) * tint;
    fragColor = vec4(lit(c.rgb, normalize(vNormal), vWorldPosition), c.a);
}
#endif

#if defined(ENTRY_vsSky)
out vec2 vNdc;
void main() {
    int i = gl_VertexID;
    vec2 corner = vec2(float((i * 2) & 2), float(i & 2));
    vNdc = corner * 2.0 - 1.0;
    gl_Position = toClip(vec4(vNdc, 1.0, 1.0));
}
#endif

#if defined(ENTRY_psSky)
in vec2 vNdc;
out vec4 fragColor;

float hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1) * 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

vec3 turned(vec3 v, vec3 axis, float angle) {
    float c = cos(angle), s = sin(angle);
    return v * c + cross(axis, v) * s + axis * dot(axis, v) * (1.0 - c);
}

float starsAt(vec3 direction) {
    vec3 p = direction * 90.0;
    vec3 cell = floor(p);
    if (hash(cell) > moonColor.w * 0.05) return 0.0;
    vec3 spot = vec3(hash(cell + 1.7), hash(cell + 3.1), hash(cell + 5.9)) - 0.5;
    float size = 0.16 + 0.14 * hash(cell + 9.2);
    float dist = length(fract(p) - 0.5 - spot * 0.5);
    return step3(size, size * 0.25, dist) * (0.5 + hash(cell + 13.7));
}

vec3 skyboxColor(vec3 d) {
    vec3 a = abs(d);
    if (a.x >= a.y && a.x >= a.z) {
        vec2 uv = vec2(d.x > 0.0 ? d.z : -d.z, -d.y) / a.x * 0.5 + 0.5;
        return d.x > 0.0 ? texture(skyRight, uv).rgb : texture(skyLeft, uv).rgb;
    }
    if (a.z >= a.y) {
        vec2 uv = vec2(d.z > 0.0 ? -d.x : d.x, -d.y) / a.z * 0.5 + 0.5;
        return d.z > 0.0 ? texture(skyBack, uv).rgb : texture(skyFront, uv).rgb;
    }
    vec2 uv = vec2(d.x, d.y > 0.0 ? d.z : -d.z) / a.y * 0.5 + 0.5;
    return d.y > 0.0 ? texture(skyUp, uv).rgb : texture(skyDown, uv).rgb;
}

vec2 discUv(vec3 direction, vec3 centre, float radius) {
    vec3 right = normalize(cross(abs(centre.y) > 0.99 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0), centre));
    vec3 up = cross(centre, right);
    float extent = max(sin(radius), 0.0001);
    return vec2(dot(direction, right), -dot(direction, up)) / extent * 0.5 + 0.5;
}

void main() {
    vec4 far = inverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - cameraPosition.xyz);
    float above = step3(-0.03, 0.02, d.y);
    vec3 color;
    if (skyFlags.x > 0.5) {
        color = skyboxColor(d);
    } else {
        color = skyGradient(d);
        float band = pow(1.0 - saturate(abs(d.y)), 5.0);
        float fogToHorizon = saturate(1.0 - fogRange.y / 3000.0);
        color = mix(color, fogColor.rgb, saturate(skyHorizon.w * 0.12 + fogToHorizon) * band);
        if (skyZenith.w > 0.0) color += starsAt(turned(d, starPole.xyz, sunColor.w)) * skyZenith.w * above;
    }
    if (sunDirection.w > 0.0) {
        float angle = acos(clamp(dot(d, sunDirection.xyz), -1.0, 1.0));
        float radius = sunDirection.w;
        float glow = exp(-angle * angle / (radius * radius * (0.08 + 0.12 * skyGround.w)));
        color += sunColor.rgb * glow * 0.5 * above;
        if (skyFlags.y > 0.5) {
            if (angle < radius) {
                vec4 picture = texture(sunPicture, discUv(d, sunDirection.xyz, radius));
                color = mix(color, picture.rgb * 2.0, picture.a * above);
            }
        } else {
            color += sunColor.rgb * 6.0 * step3(radius * 0.14, radius * 0.1, angle) * above;
        }
    }
    if (moonDirection.w > 0.0) {
        float angle = acos(clamp(dot(d, moonDirection.xyz), -1.0, 1.0));
        float radius = moonDirection.w;
        if (skyFlags.z > 0.5) {
            if (angle < radius) {
                vec4 picture = texture(moonPicture, discUv(d, moonDirection.xyz, radius));
                color = mix(color, picture.rgb * moonColor.rgb * 2.0, picture.a * above);
            }
        } else {
            float disc = step3(radius * 0.5, radius * 0.45, angle);
            color = mix(color, moonColor.rgb, disc * above);
            color += moonColor.rgb * 0.15 * exp(-angle * angle / (radius * radius * 0.6)) * above;
        }
    }
    fragColor = vec4(color * lightColor.w, 1.0);
}
#endif
)GLSL";

// Fetches the driver's message for a failed compile or link. The caller has to say which kind of
// object it is, because shaders and programs have separate query functions and the wrong one only
// raises a GL error. It must run before the object is deleted, since the log goes with it. The
// result is never empty, so the log line that uses it always says something.
std::string infoLog(GLuint object, bool program) {
    // Stays 0 if the query below fails, which then takes the "unknown error" path.
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The length GL reports includes the closing zero byte: 0 means there is no log and 1 would be
    // a log of nothing but that byte.
    if (length <= 1) return "unknown error";
    // Sized with room for the zero byte, which GL writes into the string as an ordinary character.
    // A log "bad" plus a newline reports 5, fills five characters and is cut back to "bad" by the
    // loop below.
    std::string text(static_cast<std::size_t>(length), '\0');
    if (program) {
        glGetProgramInfoLog(object, length, nullptr, text.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, text.data());
    }
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    // The trimming can use up the whole text: a log of a single newline has length 2, passes the
    // check above and ends up empty here.
    return text.empty() ? "unknown error" : text;
}

}  // namespace

// A view of a constant with static lifetime, so it may be kept for as long as the program runs.
// The text can't be compiled as it stands: it has no #version line, and no main until an ENTRY_
// define picks one. The pairs are vsMain with psMain, vsDecal with psDecal and vsSky with psSky,
// while vsShadow has no fragment partner. The sky needs no vertex buffer: vertex ids 0, 1 and 2
// become (-1, -1), (3, -1) and (-1, 3), one triangle that covers the screen, at depth 1, the far
// plane.
std::string_view sceneShaderSource() { return kSource; }

// Compiles one entry point of the source and returns the shader object, which the caller must
// delete, or 0 after logging the reason. The name has to match an ENTRY_ block exactly, including
// case. With a name that matches none, the text has no main, which comes out as an error when the
// program is linked, if not already here.
std::uint32_t compileShaderEntry(std::string_view source, std::string_view entry) {
    // The stage is read from the name alone: "vsShadow" makes a vertex shader, and a name with any
    // other beginning, such as "psSky", makes a fragment shader.
    const bool vertex = entry.substr(0, 2) == "vs";
    // GLSL accepts nothing but blanks and comments before #version, so this header must be the
    // first string and the source can't carry a version of its own. For "vsMain" the second line
    // reads #define ENTRY_vsMain 1, which opens that block and leaves the others out.
    std::string header = "#version 330 core\n#define ENTRY_" + std::string(entry) + " 1\n";
    const char* parts[2] = {header.data(), source.data()};
    // Explicit lengths are needed because a string_view doesn't promise a zero byte at its end;
    // without them GL would read on until it met one.
    const GLint lengths[2] = {static_cast<GLint>(header.size()), static_cast<GLint>(source.size())};
    GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // GL joins the two strings in order and copies them during this call, so the header may go out
    // of scope afterwards.
    glShaderSource(shader, 2, parts, lengths);
    glCompileShader(shader);
    // glCompileShader returns nothing, and a mistake in the GLSL raises no GL error, so the status
    // has to be asked for.
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log is read before the delete on the next line, as the shader's name is no longer
        // valid after it.
        log::error("GL: shader {} failed to compile: {}", entry, infoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles the entries, links them and sets the program's fixed state. The caller owns the
// returned program; 0 means that a compile or the link failed and was logged. The name serves only
// the link message. On success no program is current afterwards, whatever was current before, so a
// caller in the middle of drawing must bind its own again.
std::uint32_t buildShaderProgram(std::string_view source, std::string_view name, std::string_view vertexEntry,
                                 std::string_view fragmentEntry) {
    GLuint vs = compileShaderEntry(source, vertexEntry);
    // Nothing else exists yet at this point, so there is nothing to release.
    if (!vs) return 0;
    // Stays 0 for a program without a fragment stage, and the checks on fs further down rely on
    // that.
    GLuint fs = 0;
    // An empty fragment entry gives a vertex-only program, which desktop OpenGL allows. It still
    // writes depth, which is all a shadow map needs, so it suits vsShadow.
    if (!fragmentEntry.empty()) {
        fs = compileShaderEntry(source, fragmentEntry);
        if (!fs) {
            // The vertex shader compiled but has no program to belong to yet, so it must be
            // deleted here or it would leak.
            glDeleteShader(vs);
            return 0;
        }
    }
    // No attribute locations are set before linking because the GLSL fixes them with layout
    // qualifiers. In vsMain the instance matrices fill several each: instanceWorld takes 4 to 7
    // and instanceNormalMatrix 8 to 10, which puts the tint at 11. vsShadow reads 0 and 4 to 7 and
    // so works with the same vertex setup, while vsDecal has its texture coordinates at 1, where
    // meshes have their normal.
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    if (fs) glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it. GL frees it together with the program, so from
    // here on glDeleteProgram is enough to clean up, on the failure path below as well.
    glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    // Like compiling, linking reports its outcome only through this status. This is where a
    // fragment input without a matching vertex output shows up.
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        log::error("GL: program {} failed to link: {}", name, infoLog(program, true));
        glDeleteProgram(program);
        return 0;
    }
    // GLSL 3.30 can't state a block's binding in the shader, so it is assigned here by name. The
    // buffers bound to these indices must follow the std140 layout: FrameConstants is three
    // matrices and 17 vectors, 464 bytes, ObjectConstants 192 bytes and MaterialConstants 20
    // vectors, 320 bytes. A member added or moved in the GLSL has to be matched in the buffer's
    // data, since nothing here compares the two.
    const struct {
        const char* name;
        GLuint binding;
    } blocks[] = {{"FrameConstants", 0}, {"ObjectConstants", 1}, {"MaterialConstants", 2}};
    for (const auto& b : blocks) {
        GLuint index = glGetUniformBlockIndex(program, b.name);
        // The source is a parameter and need not declare all three blocks. GL_INVALID_INDEX marks
        // one the program doesn't have, and passing it on would raise a GL error.
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, b.binding);
    }
    // The texture unit of each sampler. The sky takes eight units in a row from kUnitSkyFirst: six
    // faces in the order back, down, front, left, right, up, then the sun and the moon. Textures
    // must be bound in that same order. Samplers of different types, such as the shadow map and
    // the material arrays, must not share a unit, or GL refuses the draw; left unset, they would
    // all point at unit 0.
    const struct {
        const char* name;
        GLint unit;
    } samplers[] = {
        {"decalTexture", kUnitDecal},
        {"layer0", kUnitLayer0},
        {"layer1", kUnitLayer1},
        {"shadowMap", kUnitShadowMap},
        {"skyBack", kUnitSkyFirst + 0},
        {"skyDown", kUnitSkyFirst + 1},
        {"skyFront", kUnitSkyFirst + 2},
        {"skyLeft", kUnitSkyFirst + 3},
        {"skyRight", kUnitSkyFirst + 4},
        {"skyUp", kUnitSkyFirst + 5},
        {"sunPicture", kUnitSkyFirst + 6},
        {"moonPicture", kUnitSkyFirst + 7},
        {"materialSurfaces", kUnitMaterialSurfaces},
        {"materialReliefs", kUnitMaterialReliefs},
    };
    // glUniform calls write to the current program, so it has to be bound before the sampler and
    // flipY values are set.
    glUseProgram(program);
    for (const auto& s : samplers) {
        // The location is -1 for a sampler that the linked stages don't use. A decal program, for
        // instance, has no use for the sky faces, so many of the names are skipped for each
        // program.
        GLint location = glGetUniformLocation(program, s.name);
        if (location >= 0) glUniform1i(location, s.unit);
    }
    // Uniforms start at 0 after linking, and toClip multiplies y by this one, so without a value
    // every vertex would land on one horizontal line. 1 leaves the picture upright and -1 mirrors
    // it, which also reverses the winding of the triangles. vsShadow goes through toClip too, and
    // lightReaching looks the map up at 0.5 + y × 0.5, which fits a shadow map drawn with the
    // value at 1.
    GLint flip = glGetUniformLocation(program, "flipY");
    if (flip >= 0) glUniform1f(flip, 1.0f);
    // Unbinds the program so that later glUniform calls can't change it by accident. The values
    // set above stay stored in it.
    glUseProgram(0);
    return program;
}

}  // namespace orvane
