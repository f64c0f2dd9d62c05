// A minimal GL program that shows the driver fault behind the material sampler's anisotropy rule:
// one window-sized triangle samples a mipmapped texture array whose coordinate runs along one screen
// axis only, `stretch` texels a pixel (a surface seen at a grazing angle, or a face whose plane
// passes close to the eye), through a sampler with anisotropy 1 and then 8. On a sound driver the
// draw costs about the same at every stretch; on llvmpipe with anisotropy 8 it grows with the
// stretch without bound (the limit is not honoured), to minutes for a window of such pixels.
//
//   anisotropy_probe_bench [--size 128] [--stretches 1,100,1000,10000]
#include <epoxy/gl.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

constexpr const char* kVertex = R"(#version 330 core
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

constexpr const char* kFragment = R"(#version 330 core
uniform sampler2DArray surface;
uniform float stretch;
out vec4 colour;
void main() { colour = texture(surface, vec3(gl_FragCoord.x * stretch / 512.0, 0.0, 0.0)); })";

GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 128;
    std::vector<float> stretches{1, 100, 1000, 10000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) size = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--stretches") == 0) {
            stretches.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) stretches.push_back(std::strtof(item.c_str(), nullptr));
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, size, size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window)) return 1;
    fmt::print("{}\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
        !epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        fmt::print("no anisotropic filtering here\n");
        return 0;
    }

    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    glUseProgram(program);

    constexpr int kSide = 512;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_SRGB8_ALPHA8, kSide, kSide, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindSampler(0, sampler);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);

    for (float anisotropy : {1.0f, 8.0f}) {
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        for (float stretch : stretches) {
            glUniform1f(glGetUniformLocation(program, "stretch"), stretch);
            const auto start = std::chrono::steady_clock::now();
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glFinish();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fmt::print("anisotropy {:g}, {:g} texels a pixel, {}x{}: {:.3f} s\n", anisotropy, stretch, size, size, took);
        }
    }
    return 0;
}
