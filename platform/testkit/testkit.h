// The test kit: what GUI and editor tests need to run headless and deterministically.
//
//   Harness        the manual clock, a temporary preference (XDG) folder, default answers for
//                  menus and alerts, recorders of menus, alerts and opened addresses; everything
//                  restored when it goes.
//   OffscreenWindow a Carbon window with its surface, pixel probes and PNG dumps.
//   FrameDriver    mouse, wheel and key input in frame coordinates, delivered through the
//                  frame's window like real events (or straight to a frame without a window),
//                  the frame's idle, and a log of the drawing calls of its paints.
//   Canvas         an offscreen drawing context with a log, for drawing views directly.
//
// Everything runs on the calling (main) thread.
#pragma once

#include <Carbon/Carbon.h>
#include <Platform/PlatformTest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vstgui.h"

namespace testkit
{

// A pixel, with straight (not premultiplied) alpha.
struct Rgba
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// The pixel at (x, y) of an ARGB32 surface; transparent black outside it.
Rgba pixelAt(cairo_surface_t* surface, int x, int y);
// True when every channel of a and b differs by at most tolerance.
bool near(const Rgba& a, const Rgba& b, int tolerance);
// The colour that c gives over an opaque background bg by source-over blending, per channel
// round(c * alpha + bg * (1 - alpha)).
Rgba blendOver(const CColor& c, const Rgba& bg);
// Writes the surface as a PNG; false when it cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path);
// Readable form, "(r, g, b, a)".
std::string toString(const Rgba& c);

class Harness
{
public:
    // Switches the platform to the manual clock, points the preferences (and XDG_CONFIG_HOME)
    // at a fresh temporary folder, and clears every responder and record.
    Harness();
    // Removes the folder and puts the platform back as it was found (real clock, no responders,
    // no records, XDG_CONFIG_HOME restored).
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Moves the manual clock forward by milliseconds, firing every main-loop timer due on the
    // way in time order. Returns the number of callbacks run.
    int advanceMs(double milliseconds);
    // Runs whatever is due or posted on the main loop now.
    int runUntilIdle();
    // The clock in seconds and in milliseconds.
    double nowSeconds() const;
    double nowMs() const;

    // The temporary folder that holds the preference files.
    const std::string& configFolder() const { return folder_; }

    // Popup menus: a responder (return the item, from 1; 0 for none) or a choice by item text.
    void answerMenus(PlatformMenuResponder responder);
    void answerMenusWith(const std::string& itemText);
    std::vector<PlatformMenu> menus() const;

    // Alerts and opened addresses of the platform.
    void answerAlerts(PlatformAlertResponder responder);
    std::vector<PlatformAlert> alerts() const;
    std::vector<std::string> openedUrls() const;

private:
    std::string folder_;
    std::string oldXdg_;
    bool hadXdg_ = false;
};

// A hidden Carbon window of the given content size, placed on the screen at (x, y).
class OffscreenWindow
{
public:
    OffscreenWindow(int width, int height, int x = 100, int y = 80);
    ~OffscreenWindow();
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    WindowRef window() const { return ref_; }
    ControlRef root() const;
    cairo_surface_t* surface() const;
    // The pixel at window coordinates.
    Rgba pixel(int x, int y) const;
    bool writePng(const std::string& path) const;

private:
    WindowRef ref_ = nullptr;
};

// Input to a frame, in frame coordinates; buttons are the kit's masks (kLButton | kShift ...).
// Events go through the frame's window as Carbon events (so they reach the frame the way a
// host's do); a frame without a window gets the calls directly. The driver holds a reference
// to the frame and attaches its drawing log to it while it lives.
class FrameDriver
{
public:
    explicit FrameDriver(CFrame* frame);
    ~FrameDriver();

    // Each returns whether the event was taken.
    bool mouseDown(const CPoint& where, long buttons = kLButton, int clickCount = 1);
    // A drag while buttons holds a mouse button, else a plain move.
    bool mouseMove(const CPoint& where, long buttons = kLButton);
    bool mouseUp(const CPoint& where, long buttons = kLButton);
    // Press and release at one point.
    bool click(const CPoint& where, long buttons = kLButton);
    bool doubleClick(const CPoint& where, long buttons = kLButton);
    bool wheel(const CPoint& where, float distance, long modifiers = 0);
    // Moves the pointer without an event (what the frame's getCurrentLocation then reads).
    void hover(const CPoint& where);

    // Keys: a character (ASCII) or one of the VKEY_ codes; typeText types each character.
    bool keyDown(char character, long modifiers = 0);
    bool keyVirtual(unsigned char vkey, long modifiers = 0);
    void typeText(const std::string& text);

    // The frame's idle: paints what is dirty. Returns whether it painted.
    bool idle();
    // The pixel at frame coordinates in the frame's surface.
    Rgba pixel(int x, int y) const;
    bool writePng(const std::string& path) const;
    // The log of the drawing calls of the frame's paints, attached while the driver lives.
    CDrawLog& log() { return drawLog_; }

    CFrame* frame() const { return target_; }

private:
    bool sendMouse(UInt32 kind, const CPoint& where, long buttons, int clickCount, float wheel);
    bool sendKey(char character, UInt32 keyCode, long modifiers);

    CFrame* target_;
    CDrawLog drawLog_;
};

// A white offscreen canvas with a drawing log, for drawing views and helpers directly.
class Canvas
{
public:
    Canvas(int width, int height, const CColor& background = kWhiteCColor);
    ~Canvas();

    CDrawContext* context() { return ctx_.get(); }
    CDrawLog& log() { return drawLog_; }
    Rgba pixel(int x, int y) const;
    bool writePng(const std::string& path) const;
    cairo_surface_t* surface() const;

private:
    std::unique_ptr<COffscreenContext> ctx_;
    CDrawLog drawLog_;
};

} // namespace testkit
