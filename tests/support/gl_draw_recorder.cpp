/*
 * Records GL draws by swapping four libepoxy function pointers for wrappers while a GlDrawRecorder
 * lives. Each wrapper notes the draw together with the current GL state, then forwards it to the
 * saved function. The constructor saves and replaces the pointers and the destructor puts them
 * back; the wrappers are plain functions, so they find the recorder and the real calls through
 * active and saved.
 */
#include "tests/support/gl_draw_recorder.h"

#include <epoxy/gl.h>

#include <cassert>

namespace orvane::test {

namespace {

GlDrawRecorder* active = nullptr;

// The functions the recorder stands in for. libepoxy calls through these pointers; a pointer not
// yet resolved resolves itself on its first call and overwrites the pointer, so after each call
// the recorder takes the resolved function and puts itself back.
struct Hooks {
    decltype(epoxy_glDrawArrays) drawArrays = nullptr;
    decltype(epoxy_glDrawArraysInstanced) drawArraysInstanced = nullptr;
    decltype(epoxy_glDrawElements) drawElements = nullptr;
    decltype(epoxy_glDrawElementsInstanced) drawElementsInstanced = nullptr;
} saved;

// Runs before the draw is forwarded and queries the current context, so it sees the state that the
// draw will use.
void record(bool elements, GLsizei count, GLsizei instances) {
    GlDraw draw;
    draw.elements = elements;
    draw.count = count;
    draw.instances = instances;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLint shaders = 0;
    // Program 0 means none is in use, and querying it would raise a GL error that the tested code
    // could pick up.
    if (program) glGetProgramiv(static_cast<GLuint>(program), GL_ATTACHED_SHADERS, &shaders);
    // One attached shader is taken as vertex only, two as vertex and fragment; this relies on
    // programs keeping their shaders attached after linking.
    draw.depthOnly = program != 0 && shaders < 2;
    draw.blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    active->add(draw);
}

void GLAPIENTRY drawArrays(GLenum mode, GLint first, GLsizei count) {
    record(false, count, 1);
    saved.drawArrays(mode, first, count);
    // Without this, a first call that resolves the pointer would remove the wrapper and later
    // draws would go unrecorded. Once resolved, the pointer still equals the wrapper and nothing
    // changes.
    if (epoxy_glDrawArrays != drawArrays) saved.drawArrays = epoxy_glDrawArrays, epoxy_glDrawArrays = drawArrays;
}

void GLAPIENTRY drawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    record(false, count, instances);
    saved.drawArraysInstanced(mode, first, count, instances);
    if (epoxy_glDrawArraysInstanced != drawArraysInstanced) {
        saved.drawArraysInstanced = epoxy_glDrawArraysInstanced;
        epoxy_glDrawArraysInstanced = drawArraysInstanced;
    }
}

void GLAPIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    record(true, count, 1);
    saved.drawElements(mode, count, type, indices);
    if (epoxy_glDrawElements != drawElements) saved.drawElements = epoxy_glDrawElements, epoxy_glDrawElements = drawElements;
}

void GLAPIENTRY drawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances) {
    record(true, count, instances);
    saved.drawElementsInstanced(mode, count, type, indices, instances);
    if (epoxy_glDrawElementsInstanced != drawElementsInstanced) {
        saved.drawElementsInstanced = epoxy_glDrawElementsInstanced;
        epoxy_glDrawElementsInstanced = drawElementsInstanced;
    }
}

}  // namespace

GlDrawRecorder::GlDrawRecorder() {
    // A second recorder would save the wrappers as the real functions, and each would then call
    // itself without end.
    assert(active == nullptr);
    active = this;
    saved = {epoxy_glDrawArrays, epoxy_glDrawArraysInstanced, epoxy_glDrawElements, epoxy_glDrawElementsInstanced};
    epoxy_glDrawArrays = drawArrays;
    epoxy_glDrawArraysInstanced = drawArraysInstanced;
    epoxy_glDrawElements = drawElements;
    epoxy_glDrawElementsInstanced = drawElementsInstanced;
}

GlDrawRecorder::~GlDrawRecorder() {
    // saved may by now hold resolved functions, in which case the next call skips the resolving
    // step.
    epoxy_glDrawArrays = saved.drawArrays;
    epoxy_glDrawArraysInstanced = saved.drawArraysInstanced;
    epoxy_glDrawElements = saved.drawElements;
    epoxy_glDrawElementsInstanced = saved.drawElementsInstanced;
    active = nullptr;
}

}  // namespace orvane::test
