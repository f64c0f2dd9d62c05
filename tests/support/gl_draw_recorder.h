#pragma once
// Counting the draws a GL renderer issues, for tests and benchmarks. While a GlDrawRecorder lives,
// every glDrawArrays, glDrawElements and their instanced forms made through libepoxy on this
// thread is recorded (and still made). One recorder at a time. Link orvane::gl_readback.

#include <cstdint>
#include <vector>

namespace orvane::test {

struct GlDraw {
    bool elements = false;      // glDrawElements*; false for glDrawArrays*
    std::int32_t count = 0;     // vertices or indices of one instance
    std::int32_t instances = 1;
    bool depthOnly = false;     // the program has no fragment shader (the shadow pass)
    bool blending = false;      // GL_BLEND was on (decals and transparent items)
};

class GlDrawRecorder {
public:
    GlDrawRecorder();
    ~GlDrawRecorder();
    GlDrawRecorder(const GlDrawRecorder&) = delete;
    GlDrawRecorder& operator=(const GlDrawRecorder&) = delete;

    const std::vector<GlDraw>& draws() const { return draws_; }
    void clear() { draws_.clear(); }
    void add(const GlDraw& draw) { draws_.push_back(draw); }

private:
    std::vector<GlDraw> draws_;
};

}  // namespace orvane::test
