// The GL renderer: OpenGL 3.3 core through libepoxy, on a context of the SDL window.
//
// Colour: pictures and targets are stored sRGB-encoded (GL_SRGB8_ALPHA8). Scenes are drawn with
// GL_FRAMEBUFFER_SRGB enabled, so linear shader output is stored encoded; the user interface draws
// with it disabled, so its sRGB colours are stored unchanged. Textures skip decoding by default (the
// user interface shows their bytes); scenes sample them through a sampler object that decodes.
//
// Render target 0 is an internal sRGB framebuffer of the window's size; endFrame copies it to the
// window and presents. Scenes and the user interface of a frame both draw into it, so the stored
// bytes do not depend on whether the window's own framebuffer is sRGB-capable, and an offscreen
// renderer (no window) behaves exactly like one with a window.
//
// Sections, in order:
//   GL errors                                          clearing, checking and logging them
//   the renderer and its objects                       targets, textures, meshes, decals, programs
//   the context, the back buffer and render targets    creating, building and resizing them
//   meshes, render targets and textures                the Renderer calls that make and drop them
//   frames and scenes                                  beginning a frame, a scene, decals
//   programs, samplers, the shadow map and materials   what initialize builds once
//   drawing a scene                                    uploads, batches, shadows, sky, the scene,
//                                                      the diagnostic check of a scene's draws
//   device loss and the end of a frame                 copying to the window and presenting
//   entry points                                       createGlRenderer(), createRenderer()

#include <epoxy/gl.h>

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "render/gl_renderer.h"
#include "render/material_set.h"
#include "render/materials.h"
#include "render/renderer.h"
#include "render/renderer_rules.h"
#include "render/scene_batches.h"
#include "render/scene_constants.h"
#include "render/scene_shader.h"

namespace orvane {

namespace {

// ---- GL errors ----------------------------------------------------------------------------------

constexpr const char* kGlslVersion = "#version 330 core";

// Drains the pending error flags so that the next glOk reports just what was raised after this
// call. glGetError hands out one flag per call, hence the loop. The bound of 16 keeps it finite
// where a lost context goes on returning an error.
void clearGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// True when no GL error is pending; otherwise logs the first one under the step's name.
bool glOk(const char* step) {
    // Reading the flag also clears it, so the value is kept for the message. The rest of the
    // pending flags are dropped after logging, so one failed step does not make the next step's
    // check fail as well.
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    log::error("GL: {} failed (error 0x{:04X})", step, static_cast<unsigned>(error));
    clearGlErrors();
    return false;
}

// Works on whatever is bound to GL_FRAMEBUFFER, so the caller binds and attaches first. A complete
// status still goes through glOk, because an error raised by one of the attaching calls must fail
// the step too. In the incomplete case the number logged is the framebuffer status.
bool framebufferComplete(const char* step) {
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return glOk(step);
    log::error("GL: {} failed (error 0x{:04X})", step, static_cast<unsigned>(status));
    clearGlErrors();
    return false;
}

// Driver messages of a debug context, logged; the first hundred only, a driver can repeat itself
// every draw.
void GLAPIENTRY logDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                                const void*) {
    // The count is static, so all renderers of the process share it. Notifications return before
    // the increment and use up none of the hundred.
    static int logged = 0;
    if (logged >= 100 || severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    // The hundredth message takes the count from 99 to 100: the notice is logged, then the message
    // itself, and from the next call on the test above returns early.
    if (++logged == 100) log::warn("GL debug: further messages are not logged");
    log::warn("GL debug: source 0x{:X} type 0x{:X} id {} severity 0x{:X}: {}", static_cast<unsigned>(source),
              static_cast<unsigned>(type), id, static_cast<unsigned>(severity), message ? message : "");
}

// Carries a GL object name in a pointer-sized handle: name 7 becomes the pointer value 7. It is no
// address and must not be dereferenced. The step through uintptr_t widens the 32-bit name before
// the cast.
void* viewOf(GLuint name) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name)); }

// ---- the renderer and its objects ---------------------------------------------------------------

struct RenderTarget {
    // Zero marks the entry as unusable, and valid() looks at nothing else. Entries keep their
    // place in targets_ when released, so the ids of the other targets do not shift.
    GLuint framebuffer = 0;
    // Textures and renderbuffers need different delete calls, which is why releaseTarget leaves
    // this field alone and its callers delete the colour object themselves.
    GLuint color = 0;  // texture (offscreen) or renderbuffer (the back buffer)
    GLuint depth = 0;  // renderbuffer, GL_DEPTH24_STENCIL8
    std::int32_t width = 0, height = 0;
    bool valid() const { return framebuffer != 0; }
};

// Destroying a texture zeroes its entry instead of erasing it. An id is the index plus one, so
// erasing would make the later ids point at other pictures.
struct TextureEntry {
    GLuint texture = 0;
};

// The vertex array remembers the index buffer and the attribute layout, so a draw binds just the
// vertex array. A vertexBuffer of 0 marks a destroyed mesh for meshValid.
struct MeshBuffers {
    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    std::uint32_t indexCount = 0;
};

// Holds the renderer's texture id, not the GL name. The name is looked up when the scene is drawn,
// so a texture destroyed after queueing resolves to 0 instead of a deleted name.
struct DecalItem {
    std::uint32_t texture = 0;
    Mat4 world;
    Color tint;
    float uvRect[4] = {0, 0, 1, 1};
};

// A linked program and where its y flip is set.
struct Program {
    GLuint program = 0;
    // -1 is what glGetUniformLocation gives for a uniform the program does not have, and
    // glUniform1f ignores that location.
    GLint flipY = -1;
};

// Scenes are queued, then drawn: beginFrame opens the frame, beginScene clears the queues,
// drawMesh and drawDecal fill them, and renderScene plans, uploads and draws them. endFrame
// renders a scene still pending and presents. GL calls act on the current context, so the methods
// belong on the thread where this renderer's context is current.
class GlRenderer final : public Renderer {
public:
    // Puts an empty back buffer entry in place at once, since resize, beginFrame and the binding
    // helper index targets_[0] without checking the size. It also makes offscreen ids start at 1,
    // which leaves 0 free as createRenderTarget's failure value.
    explicit GlRenderer(GlRendererOptions options) : options_(std::move(options)) { targets_.emplace_back(); }
    ~GlRenderer() override;

    bool initialize(SDL_Window* window, std::int32_t width, std::int32_t height) override;
    void resize(std::int32_t width, std::int32_t height) override;
    std::uint32_t createMesh(const Mesh& mesh) override;
    void destroyMesh(std::uint32_t mesh) override;
    std::uint32_t createRenderTarget(std::int32_t width, std::int32_t height) override;
    void resizeRenderTarget(std::uint32_t target, std::int32_t width, std::int32_t height) override;
    void destroyRenderTarget(std::uint32_t target) override;
    void* renderTargetView(std::uint32_t target) override;
    std::uint32_t createTexture(std::int32_t width, std::int32_t height, const std::uint8_t* rgba) override;
    void destroyTexture(std::uint32_t texture) override;
    void* textureView(std::uint32_t texture) override;
    void beginFrame(const Color& clearColor) override;
    void beginScene(const FrameSettings& settings, std::uint32_t target) override;
    void drawMesh(std::uint32_t mesh, const Mat4& world, const Color& tint, PictureLayers layers, bool castShadow,
                  std::uint8_t material) override;
    void drawDecal(std::uint32_t texture, const Mat4& world, const Color& tint, const float* uvRect) override;
    void renderScene() override;
    void endFrame() override;
    NativeDevice nativeDevice() override;

private:
    bool createContext(SDL_Window* window, std::int32_t width, std::int32_t height);
    bool buildBackBuffer(std::int32_t width, std::int32_t height);
    bool buildRenderTarget(RenderTarget& target, std::int32_t width, std::int32_t height);
    static void releaseTarget(RenderTarget& target);
    // Id 0 passes once the back buffer is built, which beginScene relies on. Calls meant for
    // offscreen targets alone test for 0 themselves.
    bool targetValid(std::uint32_t id) const { return id < targets_.size() && targets_[id].valid(); }
    // Mesh ids start at 1, so id 3 is meshes_[2] and 0 means no mesh. The range test must come
    // before the entry is read.
    bool meshValid(std::uint32_t id) const {
        return id >= 1 && id <= meshes_.size() && meshes_[id - 1].vertexBuffer != 0;
    }
    bool textureValid(std::uint32_t id) const {
        return id >= 1 && id <= textures_.size() && textures_[id - 1].texture != 0;
    }
    void bindBackBufferForInterface();
    void checkDeviceLost();

    bool createPipelines();
    bool createProgram(Program& program, const char* name, const char* vertex, const char* fragment);
    bool createSamplers();
    bool createShadowMap();
    bool createMaterials();
    bool createTextureArray(const std::vector<MaterialTextures>& results, bool relief, const char* step, GLuint& out);
    // Turns an id into a GL name and an unknown, destroyed or zero id into 0. Binding the result
    // therefore unbinds the unit instead of raising an error.
    GLuint sceneTexture(std::uint32_t id) const { return textureValid(id) ? textures_[id - 1].texture : 0; }
    void uploadDecalConstants();
    void uploadInstances();
    void useProgram(const Program& program, float flip);
    void pointInstances(std::uint32_t first);
    void drawBatch(const MeshBatch& batch, bool layered);
    void bindObject(std::size_t slot);
    void renderShadowMap();
    void renderSky(float flip);
    bool planSound();

    GlRendererOptions options_;

    // pipelines
    Program main_, shadow_, decal_, sky_;
    GLuint frameBuffer_ = 0, objectBuffer_ = 0, materialBuffer_ = 0;
    // Capacity of the GL store in bytes. It grows and does not shrink, so a scene with many decals
    // sets the size for the ones after it.
    GLsizeiptr objectBufferSize_ = 0;
    // Distance in bytes between two decals' constants. The value here is replaced in
    // createPipelines by the struct's size rounded up to the driver's offset alignment.
    std::size_t objectStride_ = 256;
    // Kept as a member so its memory is reused from scene to scene.
    std::vector<std::uint8_t> objectStaging_;
    // createMesh and every batch draw read this name, so it has to exist before the first mesh.
    // Growing replaces the store behind the name, not the name.
    GLuint instanceBuffer_ = 0;
    GLsizeiptr instanceBufferSize_ = 0;
    GLuint decalVertexArray_ = 0, decalVertices_ = 0, decalIndices_ = 0;
    // Has no attributes. The core profile refuses draws without a bound vertex array, even where
    // the shader needs just the vertex index.
    GLuint emptyVertexArray_ = 0;
    GLuint decalSampler_ = 0, layerSampler_ = 0, shadowSampler_ = 0, materialSampler_ = 0;
    GLuint shadowMap_ = 0, shadowFramebuffer_ = 0;
    GLuint materialSurfaces_ = 0, materialReliefs_ = 0;

    // device
    SDL_Window* window_ = nullptr;     // the window presented to (null when offscreen)
    SDL_Window* ownWindow_ = nullptr;  // the hidden window of an offscreen renderer
    SDL_GLContext context_ = nullptr;
    bool robustness_ = false;

    // resources
    std::vector<TextureEntry> textures_;
    std::vector<MeshBuffers> meshes_;
    // Grows in step with meshes_. Destroying a mesh leaves its bounds in place, which keeps both
    // lists aligned by index.
    std::vector<MeshBounds> meshBounds_;  // by mesh id - 1
    std::vector<RenderTarget> targets_;  // entry 0 is the back buffer

    // scene
    FrameSettings settings_;
    // Chosen in beginScene and looked up again in renderScene, because the target may be destroyed
    // in between.
    std::uint32_t target_ = 0;
    std::vector<MeshItem> opaque_;
    std::vector<MeshItem> transparent_;
    std::vector<DecalItem> decals_;
    // Filled by planScene from the queues. The instance upload and the shadow, opaque and
    // transparent passes all read this one plan, so it must stay unchanged between upload and
    // draws.
    ScenePlan plan_;

    // flags
    bool frameBegun_ = false;
    // True from beginScene until renderScene takes the scene. While it is false, drawMesh and
    // drawDecal drop what they are given.
    bool scenePending_ = false;
    // Goes one way: nothing sets it back, so beginFrame refuses all later frames of this renderer.
    bool deviceLost_ = false;

    // diagnostics
    std::chrono::steady_clock::time_point lastPresent_{};
    int problemsLogged_ = 0;
};

// ---- the context, the back buffer and render targets --------------------------------------------

GlRenderer::~GlRenderer() {
    // Without a context there are no GL objects to delete. With one, a start-up that failed
    // halfway is also covered, since the GL delete calls ignore names that are 0.
    if (context_) {
        SDL_Window* current = window_ ? window_ : ownWindow_;
        // Deletes act on the current context, and another one may be current by now. Without this
        // call the names below could hit another context's objects.
        SDL_GL_MakeCurrent(current, context_);
        for (RenderTarget& t : targets_) releaseTarget(t);
        for (MeshBuffers& m : meshes_) {
            glDeleteVertexArrays(1, &m.vertexArray);
            glDeleteBuffers(1, &m.vertexBuffer);
            glDeleteBuffers(1, &m.indexBuffer);
        }
        for (TextureEntry& t : textures_) glDeleteTextures(1, &t.texture);
        for (Program* p : {&main_, &shadow_, &decal_, &sky_}) glDeleteProgram(p->program);
        GLuint buffers[] = {frameBuffer_, objectBuffer_, materialBuffer_, decalVertices_, decalIndices_, instanceBuffer_};
        glDeleteBuffers(6, buffers);
        GLuint arrays[] = {decalVertexArray_, emptyVertexArray_};
        glDeleteVertexArrays(2, arrays);
        GLuint samplers[] = {decalSampler_, layerSampler_, shadowSampler_, materialSampler_};
        glDeleteSamplers(4, samplers);
        glDeleteFramebuffers(1, &shadowFramebuffer_);
        GLuint pictures[] = {shadowMap_, materialSurfaces_, materialReliefs_};
        glDeleteTextures(3, pictures);
        // The context is released from the thread before it is deleted, and the hidden window goes
        // last because the context was made on it.
        SDL_GL_MakeCurrent(current, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (ownWindow_) SDL_DestroyWindow(ownWindow_);
}

bool GlRenderer::createContext(SDL_Window* window, std::int32_t width, std::int32_t height) {
    if (!window) {
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            log::error("GL: SDL_InitSubSystem failed ({})", SDL_GetError());
            return false;
        }
        // SDL reads these attributes while it creates the window and the context, so they are set
        // before both. A window passed in by the caller already exists, and its context is made
        // with the attributes in force at that time.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // A size of 0 or less becomes 1 for the hidden window. Nothing is presented there: the
        // picture lives in the internal framebuffer, which has its own size.
        ownWindow_ = SDL_CreateWindow("Orvane offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      std::max(1, width), std::max(1, height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!ownWindow_) {
            log::error("GL: SDL_CreateWindow(offscreen) failed ({})", SDL_GetError());
            return false;
        }
    }
    window_ = window;
    SDL_Window* surface = window ? window : ownWindow_;
    // The flag is global SDL state, not tied to this window. It is set just around the creation
    // and written back to 0, so contexts created later do not become debug contexts.
    if (options_.diagnostics) SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    context_ = SDL_GL_CreateContext(surface);
    if (options_.diagnostics) SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    if (!context_) {
        log::error("GL: SDL_GL_CreateContext failed ({})", SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(surface, context_) != 0) {
        log::error("GL: SDL_GL_MakeCurrent failed ({})", SDL_GetError());
        return false;
    }
    // The number is ten times the major version plus the minor one: 3.3 gives 33 and 4.6 gives 46,
    // hence the division and remainder in the message. The query needs a current context, so it
    // follows SDL_GL_MakeCurrent.
    if (epoxy_gl_version() < 33) {
        log::error("GL: OpenGL 3.3 is needed, the driver offers {}.{}", epoxy_gl_version() / 10,
                   epoxy_gl_version() % 10);
        return false;
    }
    // Waits for the display when presenting. The result is not checked, so a driver that refuses
    // still renders. An offscreen renderer swaps nothing and skips it.
    if (window) SDL_GL_SetSwapInterval(1);
    // Remembered because checkDeviceLost may call the extension's function just where the driver
    // has it.
    robustness_ = epoxy_has_gl_extension("GL_ARB_robustness");
    if (options_.diagnostics) {
        // Debug output is part of OpenGL from 4.3 on and an extension before that. The synchronous
        // mode makes the driver call back inside the GL call at fault, on the same thread, so a
        // breakpoint there shows the caller and the plain static counter suffices.
        if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug")) {
            glEnable(GL_DEBUG_OUTPUT);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(logDebugMessage, nullptr);
            log::info("GL: diagnostic mode: debug messages logged, draws checked, slow frames logged");
        } else {
            log::info("GL: diagnostic mode: draws checked, slow frames logged (the driver has no debug output)");
        }
    }
    log::info("GL: {} (OpenGL {})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    clearGlErrors();
    return true;
}

bool GlRenderer::initialize(SDL_Window* window, std::int32_t width, std::int32_t height) {
    // Also refuses a second try after a failure that came once the context existed. A renderer
    // that failed that way has to be replaced by a new one.
    if (context_) return false;  // called once
    if (!createContext(window, width, height)) return false;
    // Rows of pixels are taken as packed without padding, for uploads and reads alike. The setting
    // belongs to the context and holds for all later texture calls.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!buildBackBuffer(width, height)) return false;
    bool ok = createPipelines();
    // Building the shadow map leaves framebuffer 0 bound, so the interface state is set again
    // here, whether or not the pipelines succeeded.
    bindBackBufferForInterface();
    return ok;
}

// Deletes the framebuffer and depth buffer but leaves colour and size as they are.
// buildRenderTarget depends on that: it still needs the old colour texture after this call.
void GlRenderer::releaseTarget(RenderTarget& target) {
    if (target.framebuffer) glDeleteFramebuffers(1, &target.framebuffer);
    if (target.depth) glDeleteRenderbuffers(1, &target.depth);
    target.framebuffer = target.depth = 0;
}

bool GlRenderer::buildBackBuffer(std::int32_t width, std::int32_t height) {
    RenderTarget& back = targets_[0];
    // The old buffers go before the new ones are made, so both sets are not held in memory
    // together. The price is that a failure leaves no back buffer at all, which valid() then
    // reports.
    if (back.color) glDeleteRenderbuffers(1, &back.color);
    back.color = 0;
    releaseTarget(back);
    clearGlErrors();
    GLuint color = 0, depth = 0, framebuffer = 0;
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, width, height);
    bool ok = glOk("glRenderbufferStorage(back buffer)");
    if (ok) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        ok = glOk("glRenderbufferStorage(depth)");
    }
    if (ok) {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        // One renderbuffer serves depth and stencil, so it is attached at the combined attachment
        // point.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        ok = framebufferComplete("glCheckFramebufferStatus(back buffer)");
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!ok) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A single clean-up serves a failure at any step: names not generated yet are still 0, and
        // deleting 0 does nothing.
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteRenderbuffers(1, &color);
        return false;
    }
    // The entry is written after every step has succeeded, so it never names half-built objects.
    back = {framebuffer, color, depth, width, height};
    return true;
}

bool GlRenderer::buildRenderTarget(RenderTarget& target, std::int32_t width, std::int32_t height) {
    // The new texture is made before the old one goes, so its name (the view) is a new one.
    GLuint oldColor = target.color;
    releaseTarget(target);
    target.color = 0;
    // The adjusted size is stored, not the requested one. resizeRenderTarget compares against it
    // after the same adjustment.
    target.width = renderTargetSide(width);
    target.height = renderTargetSide(height);
    clearGlErrors();
    GLuint color = 0, depth = 0, framebuffer = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, target.width, target.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    bool ok = glOk("glTexImage2D(render target)");
    if (ok) {
        // Declares level 0 to be the whole texture, since no mip levels are made for a target.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The user interface shows the stored sRGB bytes unchanged.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        // The decode parameter belongs to an extension. A driver without it raises an error, which
        // is dropped here so that it does not count as a failed build.
        clearGlErrors();
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target.width, target.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        ok = glOk("glRenderbufferStorage(depth)");
    }
    if (ok) {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        ok = framebufferComplete("glCheckFramebufferStatus(offscreen)");
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The old texture goes on success and on failure, so handles taken from renderTargetView
    // before the call are stale either way.
    if (oldColor) glDeleteTextures(1, &oldColor);
    if (!ok) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &color);
        // Building changed the framebuffer binding. Both ways out restore the back buffer, so
        // interface drawing goes on in the right place if a target is resized within a frame.
        bindBackBufferForInterface();
        return false;
    }
    target.framebuffer = framebuffer;
    target.color = color;
    target.depth = depth;
    bindBackBufferForInterface();
    return true;
}

void GlRenderer::resize(std::int32_t width, std::int32_t height) {
    // A width or height of zero or less, as a minimised window can report, keeps the current back
    // buffer.
    if (!context_ || width <= 0 || height <= 0) return;
    RenderTarget& back = targets_[0];
    // The colour test matters after a failed build: the stored size may equal the requested one
    // while there is no buffer, and the build must then be tried again.
    if (back.color && width == back.width && height == back.height) return;
    // On failure the back buffer stays without a framebuffer (frames are not begun) and keeps its
    // old size, until a later resize succeeds.
    std::int32_t oldWidth = back.width, oldHeight = back.height;
    if (!buildBackBuffer(width, height)) {
        back.width = oldWidth;
        back.height = oldHeight;
    }
    bindBackBufferForInterface();
}

// ---- meshes, render targets and textures --------------------------------------------------------

std::uint32_t GlRenderer::createMesh(const Mesh& mesh) {
    if (mesh.vertices.empty() || mesh.indices.empty()) {
        log::error("GL: createMesh called with an empty mesh");
        return 0;
    }
    if (!context_) return 0;
    if (options_.diagnostics) {
        // Checked in diagnostic mode alone, before any GL object exists, so a refused mesh leaves
        // nothing to clean up and no id is used.
        if (std::string problem = meshProblem(mesh); !problem.empty()) {
            log::error("GL: mesh refused: {}", problem);
            return 0;
        }
    }
    // Works on a copy because the caller's mesh is const. Colours become linear here, since the
    // shader computes in linear light and the framebuffer encodes on writing. Alpha is coverage,
    // not colour, and stays as given.
    std::vector<Vertex> vertices = mesh.vertices;
    for (Vertex& v : vertices) {
        Color c = linearColor({v.color[0], v.color[1], v.color[2], v.color[3]});
        v.color[0] = c.r;
        v.color[1] = c.g;
        v.color[2] = c.b;
    }
    clearGlErrors();
    MeshBuffers buffers;
    glGenVertexArrays(1, &buffers.vertexArray);
    // Bound before the buffers: the index buffer binding and the attribute pointers below are
    // recorded in the bound vertex array.
    glBindVertexArray(buffers.vertexArray);
    glGenBuffers(1, &buffers.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    bool ok = glOk("glBufferData(vertices)");
    if (ok) {
        glGenBuffers(1, &buffers.indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                     mesh.indices.data(), GL_STATIC_DRAW);
        ok = glOk("glBufferData(indices)");
    }
    if (ok) {
        // Attribute locations 0..3: position, normal, colour, uv (the shaders' layout).
        constexpr GLsizei stride = sizeof(Vertex);
        glEnableVertexAttribArray(0);
        // The last argument is a byte offset into the bound vertex buffer. Three floats of
        // position put the normal at 12, three more put the colour at 24, and four floats of
        // colour put the uv at 40.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(40));
        // Then the instance constants, one row of four floats a location, advancing per instance;
        // each draw points them at its batch.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        for (GLuint row = 0; row < kInstanceRows; ++row) {
            glEnableVertexAttribArray(kInstanceFirstLocation + row);
            // A divisor of 1 moves the attribute on once per instance instead of once per vertex,
            // so all vertices of an instance see the same row.
            glVertexAttribDivisor(kInstanceFirstLocation + row, 1);
        }
        pointInstances(0);
        ok = glOk("glVertexAttribPointer");
    }
    // The vertex array is unbound before anything else. Unbinding the index buffer while it was
    // still bound would erase that binding from the mesh.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!ok) {
        glDeleteVertexArrays(1, &buffers.vertexArray);
        glDeleteBuffers(1, &buffers.vertexBuffer);
        glDeleteBuffers(1, &buffers.indexBuffer);
        return 0;
    }
    buffers.indexCount = static_cast<std::uint32_t>(mesh.indices.size());
    // Added to both lists on success alone, so they stay the same length. The id is the new
    // length: the first mesh gets 1. Slots of destroyed meshes are not reused, so an old id cannot
    // come to mean a new mesh.
    meshes_.push_back(buffers);
    meshBounds_.push_back(meshBounds(mesh));
    return static_cast<std::uint32_t>(meshes_.size());
}

void GlRenderer::destroyMesh(std::uint32_t mesh) {
    // Ids that are unknown or already destroyed are ignored, so destroying twice does nothing the
    // second time.
    if (!meshValid(mesh)) return;
    MeshBuffers& m = meshes_[mesh - 1];
    glDeleteVertexArrays(1, &m.vertexArray);
    glDeleteBuffers(1, &m.vertexBuffer);
    glDeleteBuffers(1, &m.indexBuffer);
    m = {};
}

std::uint32_t GlRenderer::createRenderTarget(std::int32_t width, std::int32_t height) {
    if (!context_) return 0;
    RenderTarget target;
    if (!buildRenderTarget(target, width, height)) return 0;
    targets_.push_back(target);
    return static_cast<std::uint32_t>(targets_.size() - 1);
}

void GlRenderer::resizeRenderTarget(std::uint32_t target, std::int32_t width, std::int32_t height) {
    // The back buffer is left out because it follows the window through resize and is built from
    // renderbuffers.
    if (target == 0 || !targetValid(target)) return;
    RenderTarget& t = targets_[target];
    // Both sides are compared after adjustment. Comparing the raw request would rebuild the target
    // on every call whenever renderTargetSide changes the value, and each rebuild would give it a
    // new view.
    if (renderTargetSide(width) == t.width && renderTargetSide(height) == t.height) return;
    buildRenderTarget(t, width, height);  // a failure leaves the target invalid
}

void GlRenderer::destroyRenderTarget(std::uint32_t target) {
    // Checks the range alone, not validity, so a target whose rebuild failed may be destroyed too.
    // The names in it are 0 then, and nothing is deleted twice.
    if (target == 0 || target >= targets_.size()) return;
    RenderTarget& t = targets_[target];
    releaseTarget(t);
    if (t.color) glDeleteTextures(1, &t.color);
    t.color = 0;
}

void* GlRenderer::renderTargetView(std::uint32_t target) {
    // The back buffer has no view because its colour is a renderbuffer, which cannot be sampled.
    // The handle holds until the target is next resized or destroyed.
    if (target == 0 || !targetValid(target)) return nullptr;
    return viewOf(targets_[target].color);
}

std::uint32_t GlRenderer::createTexture(std::int32_t width, std::int32_t height, const std::uint8_t* rgba) {
    if (!textureAccepted(width, height, rgba) || !context_) return 0;
    clearGlErrors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    bool ok = glOk("glTexImage2D");
    if (ok) {
        // Mips are filtered in linear space: decoding is on while they are made.
        glGenerateMipmap(GL_TEXTURE_2D);
        ok = glOk("glGenerateMipmap");
    }
    if (ok) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Set after the mip levels are made, because moving it up would switch decoding off for
        // their filtering. Scenes are not affected: their sampler objects override the texture's
        // own settings.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        clearGlErrors();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!ok) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    textures_.push_back({texture});
    return static_cast<std::uint32_t>(textures_.size());
}

void GlRenderer::destroyTexture(std::uint32_t texture) {
    if (!textureValid(texture)) return;
    glDeleteTextures(1, &textures_[texture - 1].texture);
    textures_[texture - 1].texture = 0;
}

void* GlRenderer::textureView(std::uint32_t texture) {
    return textureValid(texture) ? viewOf(textures_[texture - 1].texture) : nullptr;
}

// ---- frames and scenes --------------------------------------------------------------------------

void GlRenderer::bindBackBufferForInterface() {
    // The state between scenes, which the interface code can count on: back buffer bound, stored
    // bytes unencoded, no depth test, full viewport. After a failed build the framebuffer is 0 and
    // the viewport is left as it was.
    const RenderTarget& back = targets_[0];
    glBindFramebuffer(GL_FRAMEBUFFER, back.framebuffer);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DEPTH_TEST);
    if (back.valid()) glViewport(0, 0, back.width, back.height);
}

void GlRenderer::beginFrame(const Color& clearColor) {
    if (!targets_[0].valid() || deviceLost_) return;
    frameBegun_ = true;
    bindBackBufferForInterface();
    // Cleared without encoding: the stored bytes are the sRGB colour as given.
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    glClearDepth(1.0);
    // glClear respects the depth mask, so with writes left off by earlier drawing the depth would
    // keep the last frame's values.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::beginScene(const FrameSettings& settings, std::uint32_t target) {
    // A scene needs an open frame and a built target. If it is refused, scenePending_ keeps its
    // value, so with no scene pending the draws that follow are dropped too.
    if (!frameBegun_ || !targetValid(target)) return;
    scenePending_ = true;
    // Copied, so the caller may change its settings once this returns. The camera position is
    // needed before rendering, by drawMesh for its distances.
    settings_ = settings;
    target_ = target;
    // Starting a scene while another is still pending throws away what was queued: a scene has to
    // be rendered before the next one begins.
    opaque_.clear();
    transparent_.clear();
    decals_.clear();
}

void GlRenderer::drawMesh(std::uint32_t mesh, const Mat4& world, const Color& tint, PictureLayers layers,
                          bool castShadow, std::uint8_t material) {
    if (!scenePending_ || !meshValid(mesh) || !tintDrawn(tint)) return;
    // The squared distance is taken at queueing time, from the camera given to beginScene. The
    // squared form orders items the same way as the distance and needs no root.
    MeshItem item{mesh, world, tint, layers, castShadow, material, distanceSquared(world, settings_.cameraPosition)};
    (tintOpaque(tint) ? opaque_ : transparent_).push_back(item);
}

void GlRenderer::drawDecal(std::uint32_t texture, const Mat4& world, const Color& tint, const float* uvRect) {
    if (!scenePending_ || !textureValid(texture)) return;
    DecalItem item{texture, world, tint, {0, 0, 1, 1}};
    // The four floats are copied, so the caller's array need not outlive the call. Null keeps the
    // whole picture, 0, 0 to 1, 1.
    if (uvRect) std::copy(uvRect, uvRect + 4, item.uvRect);
    decals_.push_back(item);
}

// ---- programs, samplers, the shadow map and materials -------------------------------------------

bool GlRenderer::createProgram(Program& program, const char* name, const char* vertex, const char* fragment) {
    // The view points into options_ or at the built-in source. options_ lives as long as the
    // renderer, so the text stays valid while the program is built.
    const std::string_view source =
        options_.shaderSource.empty() ? sceneShaderSource() : std::string_view(options_.shaderSource);
    program.program = buildShaderProgram(source, name, vertex, fragment);
    if (!program.program) return false;
    program.flipY = glGetUniformLocation(program.program, "flipY");
    return true;
}

bool GlRenderer::createPipelines() {
    // Main: meshes.
    if (!createProgram(main_, "main", "vsMain", "psMain")) return false;
    clearGlErrors();
    // Starts at 256 so that a query that fails still leaves a usable alignment.
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    alignment = std::max(alignment, 16);
    // Rounds the struct's size up to a multiple of the alignment, since offsets given to
    // glBindBufferRange must be multiples of it. With an alignment of 256, a size of 80 gives (80
    // + 255) / 256 * 256 = 256 and a size of 300 gives 512.
    objectStride_ = (sizeof(ObjectConstants) + static_cast<std::size_t>(alignment) - 1) /
                    static_cast<std::size_t>(alignment) * static_cast<std::size_t>(alignment);
    glGenBuffers(1, &frameBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameConstants), nullptr, GL_DYNAMIC_DRAW);
    if (!glOk("glBufferData(frame constants)")) return false;
    glGenBuffers(1, &objectBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, objectBuffer_);
    objectBufferSize_ = static_cast<GLsizeiptr>(objectStride_ * 64);
    glBufferData(GL_UNIFORM_BUFFER, objectBufferSize_, nullptr, GL_STREAM_DRAW);
    if (!glOk("glBufferData(object constants)")) return false;
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Bound to point 0 once. renderScene rewrites the contents and leaves the binding, while point
    // 1 moves from decal to decal and point 2 holds the materials.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frameBuffer_);
    glGenBuffers(1, &instanceBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    instanceBufferSize_ = static_cast<GLsizeiptr>(sizeof(InstanceConstants) * 64);
    glBufferData(GL_ARRAY_BUFFER, instanceBufferSize_, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!glOk("glBufferData(instances)")) return false;

    // Decals: the unit square facing +Z, uv (0, 0) at its top-left corner.
    if (!createProgram(decal_, "decal", "vsDecal", "psDecal")) return false;
    // Five floats a vertex, x y z then u v, which gives the stride of 20 bytes and the uv offset
    // of 12 below. The corners run bottom left, bottom right, top right, top left, and both
    // triangles are counter-clockwise seen from +Z, so back-face culling hides the decal from
    // behind.
    const float quad[20] = {-0.5f, -0.5f, 0, 0, 1, 0.5f, -0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 0, -0.5f, 0.5f, 0, 0, 0};
    const std::uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    glGenVertexArrays(1, &decalVertexArray_);
    glBindVertexArray(decalVertexArray_);
    glGenBuffers(1, &decalVertices_);
    glBindBuffer(GL_ARRAY_BUFFER, decalVertices_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    if (!glOk("glBufferData(decal vertices)")) return false;
    glGenBuffers(1, &decalIndices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, decalIndices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
    if (!glOk("glBufferData(decal indices)")) return false;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!createSamplers()) return false;

    // Shadow map.
    if (!createProgram(shadow_, "shadow", "vsShadow", "")) return false;
    if (!createShadowMap()) return false;

    // Sky: one triangle from the vertex index alone.
    if (!createProgram(sky_, "sky", "vsSky", "psSky")) return false;
    // Must exist before the first sky draw, which has no buffers to read from.
    glGenVertexArrays(1, &emptyVertexArray_);

    return createMaterials();
}

bool GlRenderer::createSamplers() {
    clearGlErrors();
    GLuint samplers[4];
    glGenSamplers(4, samplers);
    decalSampler_ = samplers[0];
    layerSampler_ = samplers[1];
    shadowSampler_ = samplers[2];
    materialSampler_ = samplers[3];
    // Decals and every sky picture: trilinear, clamped, decoded to linear.
    glSamplerParameteri(decalSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(decalSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(decalSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(decalSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The textures themselves are set to skip decoding for the interface. A sampler object
    // replaces the texture's own parameters on its unit, so the same picture reads as linear
    // colour in a scene.
    glSamplerParameteri(decalSampler_, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);
    // Picture layers: transparent outside 0..1, only the first two mip levels.
    const float transparent[4] = {0, 0, 0, 0};
    glSamplerParameteri(layerSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glSamplerParameterfv(layerSampler_, GL_TEXTURE_BORDER_COLOR, transparent);
    glSamplerParameterf(layerSampler_, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(layerSampler_, GL_TEXTURE_MAX_LOD, 1.0f);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);
    // Shadow map: compared less-or-equal, bilinear; outside the map counts as lit.
    const float lit[4] = {1, 1, 1, 1};
    glSamplerParameteri(shadowSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(shadowSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(shadowSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glSamplerParameteri(shadowSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glSamplerParameterfv(shadowSampler_, GL_TEXTURE_BORDER_COLOR, lit);
    // Makes a lookup return the result of comparing a reference depth with the stored one, not the
    // depth itself. With linear filtering the results of neighbouring texels are blended, which
    // softens the shadow's edge.
    glSamplerParameteri(shadowSampler_, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(shadowSampler_, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Materials: repeated across parts, anisotropic where the driver offers it and filters well.
    glSamplerParameteri(materialSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(materialSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(materialSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(materialSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        float most = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // The choice depends on the driver's name as well as its limit. A null name is passed as
        // an empty string, because the pointer is not usable as text.
        const float anisotropy = materialAnisotropy(name ? name : "", most);
        if (anisotropy > 1) glSamplerParameterf(materialSampler_, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    if (!glOk("glSamplerParameter")) return false;
    // Samplers are bound to their units once, and drawing changes just the textures. Code sharing
    // this context must put these bindings back if it changes them, since no scene sets them
    // again.
    glBindSampler(kUnitDecal, decalSampler_);
    glBindSampler(kUnitLayer0, layerSampler_);
    glBindSampler(kUnitLayer1, layerSampler_);
    glBindSampler(kUnitShadowMap, shadowSampler_);
    // Eight units in a row: six skybox sides, the sun and the moon, in the order renderSky binds
    // them.
    for (int i = 0; i < 8; ++i) glBindSampler(static_cast<GLuint>(kUnitSkyFirst + i), decalSampler_);
    glBindSampler(kUnitMaterialSurfaces, materialSampler_);
    glBindSampler(kUnitMaterialReliefs, materialSampler_);
    return true;
}

bool GlRenderer::createShadowMap() {
    clearGlErrors();
    glGenTextures(1, &shadowMap_);
    glBindTexture(GL_TEXTURE_2D, shadowMap_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    // The map has just level 0, and without this limit GL would expect more levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!glOk("glTexImage2D(shadow map)")) return false;
    glGenFramebuffers(1, &shadowFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
    // This framebuffer has depth and no colour, so drawing to and reading from colour are both
    // switched off. The setting is stored in the framebuffer object and needs no repeat each
    // scene.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = framebufferComplete("glCheckFramebufferStatus(shadow map)");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

bool GlRenderer::createTextureArray(const std::vector<MaterialTextures>& results, bool relief, const char* step,
                                    GLuint& out) {
    const std::int32_t size = options_.materialSize;
    clearGlErrors();
    glGenTextures(1, &out);
    glBindTexture(GL_TEXTURE_2D_ARRAY, out);
    // Storage for one layer per material, allocated empty and filled below. The format is plain
    // RGBA8, so samples come back as stored, without sRGB decoding.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, size, size, kMaterialCount, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    for (int i = 0; i < kMaterialCount; ++i) {
        const MaterialTextures& t = results[static_cast<std::size_t>(i)];
        // Layer i belongs to material i. The results must hold an entry for each material and size
        // * size * 4 bytes for each picture, because GL reads that much from the pointer.
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, i, size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        (relief ? t.relief : t.surface).data());
    }
    // Made after all layers are in, since later uploads to level 0 would not reach the smaller
    // levels. Array layers are reduced separately, so materials do not bleed into each other.
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // GL errors stay pending until read, so this one check covers the storage, every layer and the
    // mip levels.
    return glOk(step);
}

bool GlRenderer::createMaterials() {
    // Four floats per material fill one row of the uniform block: tile size, reflectance,
    // metallic, and 1 or 0 for glowing. The order has to match what the shader reads from each
    // component.
    MaterialConstants looks{};
    for (int i = 0; i < kMaterialCount; ++i) {
        MaterialLook look = materialLook(static_cast<std::uint8_t>(i));
        looks.looks[i][0] = look.studsPerTile;
        looks.looks[i][1] = look.reflectance;
        looks.looks[i][2] = look.metallic;
        looks.looks[i][3] = look.glows ? 1.0f : 0.0f;
    }
    clearGlErrors();
    glGenBuffers(1, &materialBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, materialBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof looks, &looks, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    if (!glOk("glBufferData(materials)")) return false;
    glBindBufferBase(GL_UNIFORM_BUFFER, 2, materialBuffer_);

    const std::filesystem::path folder =
        options_.materialsFolder.empty() ? materialsFolder() : options_.materialsFolder;
    // The material tasks each make and drop several blocks of one to six megabytes on their own
    // threads. By default the allocator raises its threshold for mapping big blocks on their own to
    // the largest block freed so far; blocks below it then come from the threads' arenas, and an
    // arena never gives back the free memory at its end, so after the tasks some 80 MB would stay
    // resident in arenas nobody uses. With the threshold held at its usual starting value, every such
    // block is mapped on its own and returned when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    bool ok = false;
    {
        // The pictures live just inside this block. They are freed at its closing brace, before
        // malloc_trim below looks for memory to return.
        std::vector<MaterialTextures> results =
            gatherMaterialTextures(folder, options_.materialSize, options_.materials);
        ok = createTextureArray(results, false, "material surfaces", materialSurfaces_) &&
             createTextureArray(results, true, "material reliefs", materialReliefs_);
    }
    // What the start-up freed in the main heap goes back too.
    malloc_trim(0);
    return ok;
}

// ---- drawing a scene ----------------------------------------------------------------------------

void GlRenderer::useProgram(const Program& program, float flip) {
    // glUniform1f writes to the program in use, so the order of these two calls matters. The
    // uniform stays in the program, hence it is set on each switch: the same program may draw
    // upright and flipped scenes.
    glUseProgram(program.program);
    glUniform1f(program.flipY, flip);
}

void GlRenderer::bindObject(std::size_t slot) {
    // Shows the shader one slot of the shared buffer. With a stride of 256, slot 2 starts at byte
    // 512.
    glBindBufferRange(GL_UNIFORM_BUFFER, 1, objectBuffer_, static_cast<GLintptr>(slot * objectStride_),
                      sizeof(ObjectConstants));
}

// The decals' constants in one upload, a slot each.
void GlRenderer::uploadDecalConstants() {
    // At least one slot is kept, so a scene without decals still has a non-empty range to upload.
    objectStaging_.resize(std::max<std::size_t>(decals_.size(), 1) * objectStride_);
    for (std::size_t slot = 0; slot < decals_.size(); ++slot) {
        const DecalItem& decal = decals_[slot];
        const ObjectConstants c = decalConstants(decal.world, decal.tint, decal.uvRect);
        // Just the struct is copied. The padding up to the next slot keeps whatever was there, and
        // bindObject's range leaves it out.
        std::memcpy(objectStaging_.data() + slot * objectStride_, &c, sizeof c);
    }
    const auto bytes = static_cast<GLsizeiptr>(objectStaging_.size());
    glBindBuffer(GL_UNIFORM_BUFFER, objectBuffer_);
    // Grows to the larger of the need and twice the old size, so slowly growing scenes do not
    // enlarge it each time. With a stride of 256 the 64 starting slots are 16384 bytes; 65 decals
    // need 16640, and the buffer becomes 32768.
    if (bytes > objectBufferSize_) objectBufferSize_ = std::max(bytes, objectBufferSize_ * 2);
    // A fresh store each scene, so the driver never waits for the previous scene's draws.
    glBufferData(GL_UNIFORM_BUFFER, objectBufferSize_, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, objectStaging_.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Every mesh instance of the scene in one upload. Leaves the instance buffer bound for the draws.
void GlRenderer::uploadInstances() {
    const auto bytes = static_cast<GLsizeiptr>(plan_.instanceCount * sizeof(InstanceConstants));
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    if (bytes > instanceBufferSize_) instanceBufferSize_ = std::max(bytes, instanceBufferSize_ * 2);
    // Allocated anew for each scene even when the size is unchanged, so draws still using the old
    // contents keep their store and the upload need not wait for them.
    glBufferData(GL_ARRAY_BUFFER, instanceBufferSize_, nullptr, GL_STREAM_DRAW);
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, plan_.instances.data());
}

// Points the bound vertex array's instance attributes at the instance buffer from `first` on (GL
// 3.3 has no base instance for draws).
void GlRenderer::pointInstances(std::uint32_t first) {
    // The pointer is a byte offset into the buffer bound to GL_ARRAY_BUFFER, so the instance
    // buffer must be bound here. A row is four floats, 16 bytes: for first = 3, row 2 starts at
    // three structs plus 32 bytes.
    const std::size_t base = std::size_t{first} * sizeof(InstanceConstants);
    for (GLuint row = 0; row < kInstanceRows; ++row) {
        glVertexAttribPointer(kInstanceFirstLocation + row, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceConstants),
                              reinterpret_cast<const void*>(base + row * 16));
    }
}

void GlRenderer::drawBatch(const MeshBatch& batch, bool layered) {
    const MeshBuffers& mesh = meshes_[batch.mesh - 1];
    // The shadow pass and batches without pictures skip the texture calls. If just one layer is
    // set, the other resolves to 0 and its unit is left empty.
    if (layered) {
        glActiveTexture(GL_TEXTURE0 + kUnitLayer0);
        glBindTexture(GL_TEXTURE_2D, sceneTexture(batch.layers.layer0));
        glActiveTexture(GL_TEXTURE0 + kUnitLayer1);
        glBindTexture(GL_TEXTURE_2D, sceneTexture(batch.layers.layer1));
    }
    glBindVertexArray(mesh.vertexArray);
    // Must follow the vertex array's binding, because the pointers are stored in it. The same mesh
    // can appear in several batches, so what an earlier draw stored there cannot be relied on.
    pointInstances(batch.first);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(mesh.indexCount), GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(batch.count));
    if (layered) {
        // The second layer's unit is still active at this point, so it is emptied first and the
        // first layer's unit after it. The next batch without pictures then finds nothing left
        // over.
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0 + kUnitLayer0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void GlRenderer::renderShadowMap() {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    // Set before the clear, which would leave the old depths in place if writes were off.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Both sides of a surface write depth, so thin or open meshes cast a shadow whichever way they
    // face the light.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Casters in front of or behind the light's depth range are flattened onto its limits instead
    // of being cut away, so they still cast shadows into the scene.
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the light in proportion to the surface's slope, so that a lit
    // surface does not shade itself through rounding. There is no constant part, so a surface
    // facing the light squarely is not moved.
    glPolygonOffset(2.0f, 0.0f);
    useProgram(shadow_, 1.0f);
    for (const MeshBatch& batch : plan_.shadow) drawBatch(batch, false);
    // Switched off again because the scene passes do not set these two states and would inherit
    // them.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_CLAMP);
}

void GlRenderer::renderSky(float flip) {
    // The order here decides the unit of each picture and has to match the shader's: skybox sides
    // at 0 to 5, the sun at 6, the moon at 7.
    const std::uint32_t pictures[8] = {settings_.skyboxTextures[0], settings_.skyboxTextures[1],
                                       settings_.skyboxTextures[2], settings_.skyboxTextures[3],
                                       settings_.skyboxTextures[4], settings_.skyboxTextures[5],
                                       settings_.sunTexture,        settings_.moonTexture};
    for (int i = 0; i < 8; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(kUnitSkyFirst + i));
        glBindTexture(GL_TEXTURE_2D, sceneTexture(pictures[i]));
    }
    // The sky is drawn first, without testing or writing depth. The depth buffer stays at its
    // cleared value, so everything drawn later covers it.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    useProgram(sky_, flip);
    glBindVertexArray(emptyVertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    for (int i = 0; i < 8; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(kUnitSkyFirst + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void GlRenderer::renderScene() {
    // Makes a second call harmless. endFrame always calls this, whether or not the program has
    // already rendered its scene.
    if (!scenePending_) return;
    scenePending_ = false;
    // The target may have gone since beginScene. The scene is then skipped, but the queues below
    // are still emptied.
    if (targetValid(target_)) {
        const RenderTarget& target = targets_[target_];
        // Offscreen targets are shown by the user interface with row 0 on top: drawn upside down.
        const float flip = target_ == 0 ? 1.0f : -1.0f;
        const bool shadowsOn = settings_.shadows && shadowFramebuffer_ != 0;
        // Identity is just a filler when shadows are off; shadowsOn is passed along with it.
        const Mat4 lightMatrix = shadowsOn ? lightViewProjection(settings_) : Mat4::identity();
        SkyPictures pictures;
        // The skybox counts as present only with all six sides: one missing or destroyed side
        // turns it off as a whole.
        pictures.skybox = std::all_of(settings_.skyboxTextures.begin(), settings_.skyboxTextures.end(),
                                      [this](std::uint32_t id) { return textureValid(id); });
        pictures.sun = textureValid(settings_.sunTexture);
        pictures.moon = textureValid(settings_.moonTexture);
        const FrameConstants frame = frameConstants(settings_, shadowsOn, lightMatrix, pictures);
        glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof frame, &frame);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);

        // Pictures destroyed since they were queued draw as none.
        for (std::vector<MeshItem>* queue : {&opaque_, &transparent_}) {
            for (MeshItem& item : *queue) {
                if (item.layers.layer0 && !textureValid(item.layers.layer0)) item.layers.layer0 = 0;
                if (item.layers.layer1 && !textureValid(item.layers.layer1)) item.layers.layer1 = 0;
            }
        }
        // Runs after stale pictures are removed and before the uploads, which copy the instances
        // in the order this plan lays out.
        planScene(opaque_, transparent_, meshBounds_, {settings_.viewProjection, shadowsOn, lightMatrix}, plan_);
        // A refused scene returns before the target is touched, so the target keeps its earlier
        // contents instead of being cleared.
        if (options_.diagnostics && !planSound()) {
            opaque_.clear();
            transparent_.clear();
            decals_.clear();
            bindBackBufferForInterface();
            return;
        }
        uploadDecalConstants();
        uploadInstances();

        // Comes before the target is bound, because it binds its own framebuffer and viewport. The
        // map must also be complete before the main pass samples it.
        if (shadowsOn) renderShadowMap();

        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, target.width, target.height);
        // Cleared without encoding: the stored bytes are the sRGB colour as given.
        glDisable(GL_FRAMEBUFFER_SRGB);
        const Color& c = settings_.clearColor;
        glClearColor(c.r, c.g, c.b, c.a);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Switched on after the clear: from here the shaders' linear output is encoded on writing,
        // and blending is done on linear values.
        glEnable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_BLEND);

        if (settings_.drawSky && sky_.program) renderSky(flip);

        glActiveTexture(GL_TEXTURE0 + kUnitShadowMap);
        glBindTexture(GL_TEXTURE_2D, shadowsOn ? shadowMap_ : 0);
        glActiveTexture(GL_TEXTURE0 + kUnitMaterialSurfaces);
        glBindTexture(GL_TEXTURE_2D_ARRAY, materialSurfaces_);
        glActiveTexture(GL_TEXTURE0 + kUnitMaterialReliefs);
        glBindTexture(GL_TEXTURE_2D_ARRAY, materialReliefs_);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Drawing upside down mirrors every triangle, which turns counter-clockwise into
        // clockwise. With the front face left unchanged, culling would remove the visible sides.
        glFrontFace(flip < 0 ? GL_CW : GL_CCW);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        useProgram(main_, flip);
        // Opaque batches go first and write depth, so the decals and transparent batches that
        // follow are hidden where something solid is in front.
        for (const MeshBatch& batch : plan_.opaque) drawBatch(batch, batch.layers.layer0 || batch.layers.layer1);

        glEnable(GL_BLEND);
        // Alpha has its own factors so that coverage adds up. A source alpha of 0.5 over an opaque
        // 1 gives 0.5 * 1 + 1 * 0.5 = 1; with the colour's factors it would give 0.25 + 0.5 = 0.75
        // and leave a hole in the target.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Accepts equal depth, so a decal in exactly the plane of the surface below it still
        // passes the test.
        glDepthFunc(GL_LEQUAL);
        // Blended surfaces test depth without writing it, so one does not hide another drawn after
        // it.
        glDepthMask(GL_FALSE);
        if (!decals_.empty()) {
            useProgram(decal_, flip);
            glBindVertexArray(decalVertexArray_);
            glActiveTexture(GL_TEXTURE0 + kUnitDecal);
            for (std::size_t i = 0; i < decals_.size(); ++i) {
                // Slot i was filled from decals_[i] by uploadDecalConstants, so the queue must not
                // change between that upload and this loop.
                bindObject(i);
                glBindTexture(GL_TEXTURE_2D, sceneTexture(decals_[i].texture));
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        if (!transparent_.empty()) {
            // The decals used their own program, so the main one is set again. Transparent meshes
            // come after decals and therefore tint the ones behind them.
            useProgram(main_, flip);
            for (const MeshBatch& batch : plan_.transparent) {
                drawBatch(batch, batch.layers.layer0 || batch.layers.layer1);
            }
        }

        // The shadow map is unbound so that it is not a sampled texture while the next scene
        // renders into it. The calls after this one put back the defaults that other drawing on
        // this context may expect.
        glActiveTexture(GL_TEXTURE0 + kUnitShadowMap);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
    }
    opaque_.clear();
    transparent_.clear();
    decals_.clear();
    bindBackBufferForInterface();
}

// Diagnostic mode: a scene whose draws are not sound is logged and left out.
bool GlRenderer::planSound() {
    std::vector<std::uint32_t> indexCounts(meshes_.size());
    // A destroyed mesh is entered with 0 indices, so the list keeps one entry per id and the check
    // can tell which meshes have nothing to draw.
    for (std::size_t i = 0; i < meshes_.size(); ++i) indexCounts[i] = meshes_[i].vertexBuffer ? meshes_[i].indexCount : 0;
    std::string problem = planProblem(plan_, indexCounts);
    for (std::size_t i = 0; problem.empty() && i < decals_.size(); ++i) {
        const DecalItem& d = decals_[i];
        for (float v : d.world.m) {
            if (!std::isfinite(v)) problem = fmt::format("decal {} has a world value that is not finite", i);
        }
    }
    if (problem.empty()) return true;
    // Limits the log to 20 messages, since a broken scene usually comes back every frame. Scenes
    // after that are still left out, just silently.
    if (problemsLogged_ < 20) {
        ++problemsLogged_;
        log::error("GL: scene left out: {}", problem);
    }
    return false;
}

// ---- device loss and the end of a frame ---------------------------------------------------------

void GlRenderer::checkDeviceLost() {
    if (!robustness_) return;
    // The status says why the context was reset. After a reset its objects are unusable, so
    // rendering stops for good and nothing is rebuilt.
    GLenum status = glGetGraphicsResetStatusARB();
    if (status == GL_NO_ERROR) return;
    log::error("GL: device lost (reason 0x{:04X}); rendering stopped", static_cast<unsigned>(status));
    deviceLost_ = true;
}

void GlRenderer::endFrame() {
    if (!frameBegun_) return;
    // Draws a scene that was begun but not rendered yet, before the picture is copied. It has to
    // run while the frame still counts as begun.
    renderScene();
    frameBegun_ = false;
    if (window_) {
        const RenderTarget& back = targets_[0];
        // Reading and drawing need separate bindings for the copy: from the internal back buffer
        // to framebuffer 0, the window's own.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, back.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // With encoding on, a copy into an sRGB window could convert the values. Off, the stored
        // bytes arrive unchanged.
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBlitFramebuffer(0, 0, back.width, back.height, 0, 0, back.width, back.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        SDL_GL_SwapWindow(window_);
        // Binding GL_FRAMEBUFFER sets the read and the draw side together, which ends the split
        // made for the copy.
        bindBackBufferForInterface();
    } else {
        // Without a swap nothing else would push the queued commands to the driver, so they are
        // submitted here. It does not wait for them to finish.
        glFlush();
    }
    if (options_.diagnostics) {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - lastPresent_).count();
        // A time of zero means no frame has ended yet, so the first one is not measured. After
        // that the span runs from the end of one frame to the next and includes the program's own
        // work: 2.5 s is logged, exactly 2 s is not.
        if (lastPresent_.time_since_epoch().count() != 0 && seconds > 2.0) {
            log::warn("GL: a frame took {:.1f} s", seconds);
        }
        lastPresent_ = now;
    }
    checkDeviceLost();
}

// The context is null until initialize has created it, so callers ask for it after that.
NativeDevice GlRenderer::nativeDevice() { return {context_, kGlslVersion}; }

}  // namespace

// ---- entry points -------------------------------------------------------------------------------

std::unique_ptr<Renderer> createGlRenderer(GlRendererOptions options) {
    return std::make_unique<GlRenderer>(std::move(options));
}

bool glDiagnosticsRequested() {
    // Just the exact text 1 turns diagnostics on; an unset variable, "true" or "01" leaves them
    // off.
    const char* value = std::getenv("ORVANE_GL_DEBUG");
    return value && std::string_view(value) == "1";
}

// Takes the default options and sets diagnostics from the environment. The renderer returned has
// no context yet: initialize must succeed before it can draw.
std::unique_ptr<Renderer> createRenderer() {
    GlRendererOptions options;
    options.diagnostics = glDiagnosticsRequested();
    return createGlRenderer(std::move(options));
}

}  // namespace orvane
