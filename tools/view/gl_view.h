// Draws the viewer's frame with OpenGL (fixed-function, 2.1): sky, floor
// with grid and shadows, the bodies from TB_GetRigitPoly with flat
// shading, and the text. The view keeps the library's 4:3 screen, so
// what TB_CheckCulling reports matches what is seen; a window of another
// shape gets bars.
#pragma once

#include <string>

#include "controller.h"
#include "render.h"
#include "viewer_loop.h"

namespace view {

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;  // GL pixels, from the bottom left
};

// The largest 4:3 area centred in a drawable of this size.
Viewport FitScreen(int width, int height);

class GlView {
public:
    using ProcLoader = void* (*)(const char*);

    // Draws into an offscreen buffer of this size from now on (for
    // pictures). False with error when the driver has no framebuffer
    // objects.
    bool UseOffscreen(int width, int height, ProcLoader loader, std::string& error);

    void Draw(const FrameInfo& info, const Controller& controls, int width, int height);

    // The last drawn frame (the whole drawable), rows top to bottom.
    sim::Image Read(int width, int height) const;

private:
    void DrawText(const FrameInfo& info, const Controller& controls, const Viewport& vp);

    unsigned framebuffer_ = 0;
};

}  // namespace view
