/*
 * Draws a frame in layers inside a centred 4:3 area: sky, floor with shadows and grid, bodies,
 * then text on top. Draw sets the viewport, scissor and depth state that the layers rely on, and
 * the sky, the camera and the overlay each load their own matrices, so the order of its calls
 * matters. Shapes come from the library's triangle lists for the ids in info.drawn, text from the
 * glyph bitmaps. UseOffscreen, when wanted, comes before Draw, and Read copies back what Draw
 * left.
 */
#include "gl_view.h"

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "font.h"
#include "tumbrel/tumbrel.h"
#include "world_query.h"

namespace view {

namespace {

// Floor, shadows and grid all lie at this height; DropBody uses the same 0.1 as its lowest drop
// point.
constexpr double kFloorY = 0.1;
// Half the floor's side: it spans -4000 to 4000 in x and z.
constexpr double kWall = 4000.0;
constexpr double kNear = 0.5, kFar = 20000.0;
// With exponential fog a point this far away keeps e^-1, about 37 percent, of its own colour.
constexpr double kFogDistance = 2500.0;
// Unit length, because its dot product with a normal is used as a cosine. Its y must stay above
// zero, since the shadow projection divides by it.
const V3 kLight = Normalized({-0.45, 1.0, -0.55});  // towards the light
const V3 kSkyHorizon{0.87, 0.90, 0.94};
const V3 kSkyZenith{0.47, 0.63, 0.84};
const V3 kFloorColour{0.80, 0.78, 0.73};
constexpr double kShadowShade = 0.62;
constexpr double kMarkedShade = 0.45;  // bodies marked for deletion

void Colour(V3 c) { glColor3d(c.x, c.y, c.z); }

V3 SkyColour(V3 ray) {
    // The zenith colour is reached at y = 0.5, which is 30 degrees above the horizon. Rays below
    // the horizon are clamped to the horizon colour.
    double t = std::clamp(Normalized(ray).y * 2.0, 0.0, 1.0);
    return kSkyHorizon + (kSkyZenith - kSkyHorizon) * t;
}

void LoadCamera(const OrbitCamera& cam) {
    // For 30 degrees f is about 1.732 vertically; dividing by the 4:3 aspect gives about 1.299
    // horizontally. Both arrays are in OpenGL's column-major order.
    double f = 1.0 / std::tan(kHalfAngle);
    double aspect = kScreenWidth / kScreenHeight;
    double proj[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (kFar + kNear) / (kNear - kFar), -1,
                       0, 0, 2 * kFar * kNear / (kNear - kFar), 0};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(proj);
    // Eye space: x right, y up, z towards the viewer. The library's frame
    // is left-handed, so this is a mirror: right stays right on screen.
    V3 r = cam.Right(), u = cam.Up(), fw = cam.Forward(), e = cam.Eye();
    // The rows are right, up and minus forward, and the last column moves the eye to the origin.
    // The mirror reverses the winding of triangles on screen, so face culling has to stay off as
    // Draw sets it.
    double view[16] = {r.x, u.x, -fw.x, 0, r.y, u.y, -fw.y, 0, r.z, u.z, -fw.z, 0,
                       -Dot(r, e), -Dot(u, e), Dot(fw, e), 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(view);
}

void DrawSky(const OrbitCamera& cam) {
    // Identity matrices let the strip be given directly in clip coordinates, -1 to 1. LoadCamera
    // must run after this, before anything in the world is drawn.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    constexpr int kBands = 24;
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= kBands; ++k) {
        // Band edges run from the top down: k = 0 is py 0 and ny 1, k = 12 is py 240 and ny 0. The
        // colour is taken along the middle column only and holds for the full width.
        double py = kScreenHeight * k / kBands;
        Colour(SkyColour(cam.Ray(kScreenWidth * 0.5, py)));
        double ny = 1.0 - 2.0 * k / kBands;
        glVertex2d(-1, ny);
        glVertex2d(1, ny);
    }
    glEnd();
}

void DrawFloor(const OrbitCamera& cam, const std::vector<int>& drawn) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, static_cast<float>(1.0 / kFogDistance));
    float fog[4] = {static_cast<float>(kSkyHorizon.x), static_cast<float>(kSkyHorizon.y),
                    static_cast<float>(kSkyHorizon.z), 1};
    // The fog has the sky's horizon colour, so the distant floor fades into the sky without a
    // visible edge.
    glFogfv(GL_FOG_COLOR, fog);

    glEnable(GL_POLYGON_OFFSET_FILL);
    // Floor, shadows and grid share one plane and would fight over depth. The floor is pushed back
    // most, the shadows less, and the grid lines not at all, so each shows above the one before.
    glPolygonOffset(2, 2);
    Colour(kFloorColour);
    // In tiles, so that fog and depth stay smooth across the large plane.
    constexpr int kTiles = 16;
    // 8000 / 16 makes each tile 500 units wide.
    double tile = 2 * kWall / kTiles;
    glBegin(GL_QUADS);
    for (int i = 0; i < kTiles; ++i) {
        for (int j = 0; j < kTiles; ++j) {
            double x0 = -kWall + i * tile, z0 = -kWall + j * tile;
            glVertex3d(x0, kFloorY, z0);
            glVertex3d(x0 + tile, kFloorY, z0);
            glVertex3d(x0 + tile, kFloorY, z0 + tile);
            glVertex3d(x0, kFloorY, z0 + tile);
        }
    }
    glEnd();

    // Shadows straight along the light onto the floor.
    glPolygonOffset(1, 1);
    // Shadows are opaque, so where two overlap the floor does not get darker twice.
    Colour(kFloorColour * kShadowShade);
    glBegin(GL_TRIANGLES);
    for (int id : drawn) {
        int count = TB_GetRigitTnum(id);
        const TB_DrawVertex* v = TB_GetRigitPoly(id);
        // The count is in triangles, with three vertices stored for each.
        for (int k = 0; k < 3 * count; ++k) {
            V3 p{v[k].x, v[k].y, v[k].z};
            // Slides the point along the light until it meets the floor. A vertex at height 10.1
            // is 10 above it, so its shadow lands 4.5 farther in x and 5.5 farther in z.
            V3 s = p - kLight * ((p.y - kFloorY) / kLight.y);
            glVertex3d(s.x, kFloorY, s.z);
        }
    }
    glEnd();
    glDisable(GL_POLYGON_OFFSET_FILL);

    // Grid: every 10 units near the camera's centre, every 100 units
    // farther out (not to the walls: far lines only flicker).
    glBegin(GL_LINES);
    // Snapping to multiples of 100 keeps both grids on fixed world lines while the camera moves: a
    // target x of 149 gives 100, 151 gives 200.
    double cx = std::round(cam.target.x / 100.0) * 100.0, cz = std::round(cam.target.z / 100.0) * 100.0;
    auto lines = [&](double spacing, int count) {
        for (int k = -count; k <= count; ++k) {
            double x = cx + spacing * k, z = cz + spacing * k, reach = spacing * count;
            // Lines beyond the wall are skipped, and the ends of the others are clamped to it.
            if (std::fabs(x) <= kWall) {
                glVertex3d(x, kFloorY, std::clamp(cz - reach, -kWall, kWall));
                glVertex3d(x, kFloorY, std::clamp(cz + reach, -kWall, kWall));
            }
            if (std::fabs(z) <= kWall) {
                glVertex3d(std::clamp(cx - reach, -kWall, kWall), kFloorY, z);
                glVertex3d(std::clamp(cx + reach, -kWall, kWall), kFloorY, z);
            }
        }
    };
    Colour(kFloorColour * 0.88);
    // 25 lines each way reach 250 units from the centre; the coarse grid below reaches 800.
    lines(10.0, 25);
    Colour(kFloorColour * 0.70);
    lines(100.0, 8);
    glEnd();
    // Fog would otherwise tint the bodies and the text as well.
    glDisable(GL_FOG);
}

void DrawBodies(const OrbitCamera& cam, const std::vector<int>& drawn) {
    V3 eye = cam.Eye();
    glBegin(GL_TRIANGLES);
    for (int id : drawn) {
        double rgb[3];
        sim::BodyColour(id, rgb);
        V3 base{rgb[0], rgb[1], rgb[2]};
        // Bit 4 is the deletion mark that the controller sets.
        if (BodyFlag(id) & 4) base = base * kMarkedShade;
        int count = TB_GetRigitTnum(id);
        const TB_DrawVertex* v = TB_GetRigitPoly(id);
        for (int t = 0; t < count; ++t) {
            // The first vertex's normal lights the whole triangle, which gives the flat shading.
            const TB_DrawVertex* c = v + 3 * t;
            V3 p0{c[0].x, c[0].y, c[0].z};
            V3 n{c[0].nx, c[0].ny, c[0].nz};
            if (Dot(n, n) == 0) continue;  // a degenerate triangle
            n = Normalized(n);
            if (Dot(n, eye - p0) < 0) n = n * -1.0;  // lit from both sides
            // Ambient, direct and sky light add up to 1 at most. A face pointing straight up gets
            // about 0.30 + 0.47 + 0.12 = 0.89; one pointing straight down gets 0.30.
            double light = 0.30 + 0.58 * std::max(0.0, Dot(n, kLight)) + 0.12 * (0.5 + 0.5 * n.y);
            Colour(base * light);
            for (int k = 0; k < 3; ++k) glVertex3d(c[k].x, c[k].y, c[k].z);
        }
    }
    glEnd();
}

// Text and markers in pixels of the viewport, y down.
class Overlay {
public:
    Overlay(const Viewport& vp) : vp_(vp) {
        // A whole-number scale keeps the glyph pixels square and even: a height of 480 gives 1,
        // 900 gives 2, and small viewports stay at 1.
        scale_ = std::max(1, vp.height / 450);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are swapped so that y grows downwards. This replaces the camera's
        // matrices, so world drawing has to be finished before an Overlay is made.
        glOrtho(0, vp.width, vp.height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    int LineHeight() const { return (kGlyphHeight + 3) * scale_; }
    int TextWidth(const std::string& s) const {
        // Each character counts its one-column gap, the last one too: 5 characters at scale 2 are
        // 60 pixels.
        return static_cast<int>(s.size()) * (kGlyphWidth + 1) * scale_;
    }
    void Panel(int x, int y, int w, int h) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4d(0.08, 0.09, 0.12, 0.55);
        glBegin(GL_QUADS);
        glVertex2i(x, y);
        glVertex2i(x + w, y);
        glVertex2i(x + w, y + h);
        glVertex2i(x, y + h);
        glEnd();
        glDisable(GL_BLEND);
    }
    void Text(int x, int y, const std::string& s, V3 colour) {
        Colour(colour);
        glBegin(GL_QUADS);
        for (size_t i = 0; i < s.size(); ++i) {
            const uint8_t* g = Glyph(s[i]);
            int gx = x + static_cast<int>(i) * (kGlyphWidth + 1) * scale_;
            // The mask runs from bit 4 at column 0 to bit 0 at column 4.
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col)
                    if (g[row] & (0x10 >> col)) Pixel(gx + col * scale_, y + row * scale_);
        }
        glEnd();
    }
    // A small triangle pointing down at (x, y).
    void Marker(double x, double y, V3 colour) {
        double s = 5.0 * scale_;
        Colour(colour);
        glBegin(GL_TRIANGLES);
        glVertex2d(x, y);
        glVertex2d(x - s, y - 1.6 * s);
        glVertex2d(x + s, y - 1.6 * s);
        glEnd();
    }
    // From 640 x 480 screen units to viewport pixels.
    double ScaleX(double px) const { return px * vp_.width / kScreenWidth; }
    double ScaleY(double py) const { return py * vp_.height / kScreenHeight; }

private:
    // Emits vertices only, so it must be called between glBegin(GL_QUADS) and glEnd, as Text does.
    void Pixel(int x, int y) {
        glVertex2i(x, y);
        glVertex2i(x + scale_, y);
        glVertex2i(x + scale_, y + scale_);
        glVertex2i(x, y + scale_);
    }
    Viewport vp_;
    int scale_ = 1;
};

std::string Fixed(double v, int decimals) {
    char buf[64];
    if (std::isinf(v)) return "INF";
    // snprintf cuts longer output at 63 characters instead of writing past the buffer.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

const char* const kHelp[] = {
    "LEFT BUTTON  PICK AND HOLD (HAND)",
    "Q E  TURN HELD BODY LEFT, RIGHT",
    "Z X  TILT IT AWAY, TOWARD YOU",
    "V  TURN ABOUT VIEW OR VERTICAL",
    "C  CARRY OR DRAG HELD BODY",
    "P  PLAYER = BODY UNDER CURSOR",
    "ARROWS  MOVE PLAYER   J  JUMP",
    "RIGHT BUTTON  ORBIT (SHIFT: PAN)",
    "MIDDLE BUTTON  PAN   WHEEL  ZOOM",
    "SPACE  PAUSE   N  ONE STEP",
    "R  RESET SCENE   G  GRAVITY",
    "DELETE  DELETE UNDER CURSOR",
    "M  MARK FOR DELETION",
    "B  DROP A BODY   TAB  NEXT MODEL",
    "K  KEEP THE WORLD   L  BACK TO IT",
    "F  LOOK AT ALL   ESC  QUIT",
};

}  // namespace

Viewport FitScreen(int width, int height) {
    Viewport vp;
    vp.width = width;
    vp.height = height;
    // Cross-multiplying compares the shapes without rounding, in 64 bits so that large sizes do
    // not overflow. 1920 x 1080 is too wide and becomes 1440 x 1080 at x = 240; 800 x 800 becomes
    // 800 x 600 at y = 100.
    if (static_cast<long long>(width) * 3 > static_cast<long long>(height) * 4)
        vp.width = height * 4 / 3;
    else
        vp.height = width * 3 / 4;
    vp.x = (width - vp.width) / 2;
    vp.y = (height - vp.height) / 2;
    return vp;
}

bool GlView::UseOffscreen(int width, int height, ProcLoader loader, std::string& error) {
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(loader("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(loader("glBindFramebuffer"));
    auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(loader("glGenRenderbuffers"));
    auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(loader("glBindRenderbuffer"));
    auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(loader("glRenderbufferStorage"));
    auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(loader("glFramebufferRenderbuffer"));
    auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(loader("glCheckFramebufferStatus"));
    // Checked before any object is created, so failing here leaves the OpenGL state unchanged.
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer ||
        !storage || !attach || !status) {
        error = "the OpenGL driver has no framebuffer objects";
        return false;
    }
    GLuint fb = 0, buffers[2] = {};
    genFramebuffers(1, &fb);
    bindFramebuffer(GL_FRAMEBUFFER, fb);
    genRenderbuffers(2, buffers);
    bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    // Draw relies on depth testing, and an offscreen framebuffer has no depth buffer unless one is
    // attached.
    attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Back to the default framebuffer, so later drawing does not go to the incomplete one.
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        error = "the offscreen framebuffer is incomplete";
        return false;
    }
    // The framebuffer stays bound, and neither Draw nor Read binds it again, so nothing else may
    // leave another one bound. A nonzero value also tells Read that the picture is offscreen.
    framebuffer_ = fb;
    return true;
}

void GlView::Draw(const FrameInfo& info, const Controller& controls, int width, int height) {
    const OrbitCamera& cam = controls.camera;
    glViewport(0, 0, width, height);
    // glClear obeys the scissor, and the bars must be cleared too, so the scissor is turned off
    // first.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.10f, 0.11f, 0.13f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Viewport vp = FitScreen(width, height);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
    // Light is already worked into the vertex colours, and faces are shown from both sides.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);  // the sky's gradient; a body's triangle has one colour

    // Turning the test off also stops depth writes, so the sky can never hide what is drawn later.
    glDisable(GL_DEPTH_TEST);
    DrawSky(cam);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    LoadCamera(cam);
    // From below, the floor would cover the bodies, so it is left out together with its shadows
    // and grid.
    if (cam.Eye().y > kFloorY) DrawFloor(cam, info.drawn);
    DrawBodies(cam, info.drawn);

    glDisable(GL_DEPTH_TEST);
    DrawText(info, controls, vp);
    glDisable(GL_SCISSOR_TEST);
    // Waits for the rendering to finish, so time measured around Draw includes it.
    glFinish();
}

void GlView::DrawText(const FrameInfo& info, const Controller& controls, const Viewport& vp) {
    Overlay o(vp);
    const OrbitCamera& cam = controls.camera;

    if (info.player >= 0) {
        // Above the player's highest point.
        int count = TB_GetRigitTnum(info.player);
        const TB_DrawVertex* v = TB_GetRigitPoly(info.player);
        V3 top{0, -1e300, 0};
        V3 sum{};
        for (int k = 0; k < 3 * count; ++k) {
            sum = sum + V3{v[k].x, v[k].y, v[k].z};
            top.y = std::max(top.y, static_cast<double>(v[k].y));
        }
        // Without triangles there is no average, and the division below would be by zero.
        if (count > 0) {
            // A corner shared by several triangles counts several times, so this is only a rough
            // centre. It serves for x and z; the height becomes 3 units above the highest vertex.
            V3 at = sum * (1.0 / (3 * count));
            at.y = top.y + 3.0;
            double px, py;
            // px and py are used only when Project succeeds, and are in 640 x 480 units until
            // scaled.
            if (cam.Project(at, px, py)) o.Marker(o.ScaleX(px), o.ScaleY(py), {0.98, 0.85, 0.2});
        }
    }

    std::vector<std::string> lines;
    lines.push_back("FPS " + Fixed(info.fps, 1) + "  BODIES " + std::to_string(info.bodies) +
                    "  ASLEEP " + std::to_string(info.asleep) + "  CULLED " +
                    std::to_string(info.culled));
    std::string held = "HELD NONE";
    // Bit 8 is the carry bit that the controller toggles, giving for example HELD 3 AT 42.5 CARRY.
    if (info.held >= 0)
        held = "HELD " + std::to_string(info.held) + " AT " + Fixed(info.heldDistance, 1) +
               ((info.heldFlag & 8) ? " CARRY" : " DRAG");
    lines.push_back(held + (controls.turnAboutView ? "  TURN: VIEW" : "  TURN: VERTICAL"));
    std::string who = "PLAYER " + (info.player >= 0 ? std::to_string(info.player) : "NONE");
    who += "  CURSOR " + (info.hovered >= 0 ? std::to_string(info.hovered) : "-");
    lines.push_back(who);
    std::string state = std::string("GRAVITY ") + (info.gravity ? "ON" : "OFF") + "  STEP " +
                        std::to_string(info.steps) + (controls.paused ? "  PAUSED" : "") +
                        (controls.HasSavedState() ? "  KEPT" : "");
    lines.push_back(state);
    lines.push_back(info.scene);
    if (!controls.DropModels().empty()) {
        // dropIndex is a valid index only while the list is not empty, hence the test above.
        std::string model = controls.DropModels()[static_cast<size_t>(controls.dropIndex)];
        // Either kind of slash ends the folder part: models/box.txt is shown as box.txt.
        size_t slash = model.find_last_of("/\\");
        lines.push_back("DROP " + (slash == std::string::npos ? model : model.substr(slash + 1)));
    }
    if (controls.showHelp) {
        // An empty entry still takes up a row, which separates the help from the status lines.
        lines.push_back("");
        for (const char* h : kHelp) lines.push_back(h);
    } else {
        lines.push_back("H  HELP");
    }

    int pad = o.LineHeight() / 2;
    int widest = 0;
    // The panel lies under the text and is drawn first, so the widest line must be known
    // beforehand. At scale 1, seven lines need 7 * 10 + 5 = 75 pixels of height.
    for (const std::string& l : lines) widest = std::max(widest, o.TextWidth(l));
    o.Panel(0, 0, widest + 2 * pad, static_cast<int>(lines.size()) * o.LineHeight() + pad);
    for (size_t i = 0; i < lines.size(); ++i)
        o.Text(pad, pad + static_cast<int>(i) * o.LineHeight(), lines[i], {0.96, 0.96, 0.92});
}

sim::Image GlView::Read(int width, int height) const {
    sim::Image image(width, height);
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
    // Rows are packed without gaps. With the default alignment of 4, a width of 5 would pad 15
    // bytes to 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Only a window has a back buffer, and its contents are undefined after a swap, so Read has to
    // come before it. Offscreen, the colour attachment is already the source.
    if (!framebuffer_) glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run from the bottom up.
    size_t stride = static_cast<size_t>(width) * 3;
    // Row 0 of the image takes row height - 1 of the OpenGL data.
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                    image.rgb.data() + static_cast<size_t>(y) * stride);
    return image;
}

}  // namespace view
