/*
 * Runs GUI code without a screen and lets a test drive and inspect it. A Harness is built first,
 * because it resets the process-wide platform state, switches to the manual clock and redirects
 * the preferences; its destructor undoes this. Input given to a FrameDriver in frame coordinates
 * becomes Carbon events sent to the frame's window, or direct calls when the frame has no platform
 * control. Windows, frames and canvases all expose a cairo surface, and their pixel and PNG
 * methods end in the same two free functions, pixelAt and writePng.
 */
#include "testkit.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testkit
{

// ---- Pixels ---------------------------------------------------------------------------------

Rgba pixelAt(cairo_surface_t* surface, int x, int y)
{
    // Starts as all zeros, which is the answer for a null surface, another pixel format or a point
    // outside the surface.
    Rgba out;
    if (surface == nullptr || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return out;
    // Cairo may still hold pending drawing, so it must be flushed before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return out;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // ARGB32 is a 32-bit word in the machine's own byte order with alpha on top, so reading the
    // whole word and shifting works on either byte order. Rows are stride bytes apart, which may
    // be more than 4 * width.
    uint32_t pixel = 0;
    std::memcpy(&pixel, data + y * stride + x * 4, 4);
    out.a = static_cast<uint8_t>(pixel >> 24);
    // Cairo stores colours multiplied by alpha; this divides it out again, rounding to nearest by
    // adding half the divisor. A stored 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0
    // has no colour to recover and would divide by zero, so it gives 0.
    auto unpremultiply = [&](uint32_t v) -> uint8_t
    {
        if (out.a == 0)
            return 0;
        return static_cast<uint8_t>((v * 255 + out.a / 2) / out.a);
    };
    out.r = unpremultiply((pixel >> 16) & 0xFF);
    out.g = unpremultiply((pixel >> 8) & 0xFF);
    out.b = unpremultiply(pixel & 0xFF);
    return out;
}

// The channels are promoted to int before subtracting, so a difference may go negative without
// wrapping. A tolerance of 0 asks for exact equality.
bool near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// The result is opaque whatever alpha bg has, since bg.a is not read. Black at alpha 128 over
// white gives 255 * (1 - 128 / 255) = 127 in each colour channel.
Rgba blendOver(const CColor& c, const Rgba& bg)
{
    const double alpha = c.alpha / 255.0;
    auto mix = [&](int front, int back)
    { return static_cast<uint8_t>(std::lround(front * alpha + back * (1 - alpha))); };
    return Rgba{mix(c.red, bg.r), mix(c.green, bg.g), mix(c.blue, bg.b), 255};
}

bool writePng(cairo_surface_t* surface, const std::string& path)
{
    if (surface == nullptr)
        return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// The longest result, "(255, 255, 255, 255)", has 20 characters, so the buffer cannot truncate it.
std::string toString(const Rgba& c)
{
    char text[48];
    std::snprintf(text, sizeof(text), "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return text;
}

// ---- Harness --------------------------------------------------------------------------------

Harness::Harness()
{
    // The reset must come first: it restores the real clock and the default preference folder, and
    // would undo the settings made below.
    PlatformTestReset();
    PlatformClockSetManual(true);
    PlatformSetMenuResponder(nullptr);
    PlatformClearMenus();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/testkit-xdg-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
        folder_ = buffer.data();
    // The old value is copied before setenv replaces it. The flag tells a variable that was unset
    // from one set to an empty string, so the destructor can restore either case.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
    {
        hadXdg_ = true;
        oldXdg_ = xdg;
    }
    if (!folder_.empty())
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    PlatformSetPreferencesFolder(folder_);
}

Harness::~Harness()
{
    PlatformSetMenuResponder(nullptr);
    PlatformClearMenus();
    // Resetting before the folder is removed means the preferences no longer point into it when
    // its files go.
    PlatformTestReset();
    if (hadXdg_)
        setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // With an error code, remove_all reports a failed deletion there instead of throwing a
    // filesystem error out of the destructor.
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

// The platform call counts in seconds, so 250 ms is passed as 0.25.
int Harness::advanceMs(double milliseconds)
{
    return PlatformRunMainLoopFor(milliseconds / 1000.0);
}

int Harness::runUntilIdle()
{
    return PlatformRunMainLoopUntilIdle();
}

double Harness::nowSeconds() const
{
    return PlatformClockNow();
}

double Harness::nowMs() const
{
    return PlatformClockNow() * 1000.0;
}

void Harness::answerMenus(PlatformMenuResponder responder)
{
    PlatformSetMenuResponder(std::move(responder));
}

// The text is captured by value because the responder outlives this call. The first item with
// exactly this text wins; index 2 is answered as 3, since menu items count from 1, and no match
// answers 0.
void Harness::answerMenusWith(const std::string& itemText)
{
    PlatformSetMenuResponder(
        [itemText](const PlatformMenu& menu)
        {
            for (size_t i = 0; i < menu.items.size(); ++i)
                if (menu.items[i].text == itemText)
                    return static_cast<int>(i + 1);
            return 0;
        });
}

std::vector<PlatformMenu> Harness::menus() const
{
    return PlatformMenus();
}

void Harness::answerAlerts(PlatformAlertResponder responder)
{
    PlatformSetAlertResponder(std::move(responder));
}

std::vector<PlatformAlert> Harness::alerts() const
{
    return PlatformAlerts();
}

std::vector<std::string> Harness::openedUrls() const
{
    return PlatformOpenedURLs();
}

// ---- OffscreenWindow ------------------------------------------------------------------------

OffscreenWindow::OffscreenWindow(int width, int height, int x, int y)
{
    // Rect takes top and left before bottom and right, so y leads. A 300 by 200 window at (100,
    // 80) gives {80, 100, 280, 400}. Each edge must fit in a short.
    const Rect bounds = {static_cast<short>(y), static_cast<short>(x),
                         static_cast<short>(y + height), static_cast<short>(x + width)};
    CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &ref_);
}

OffscreenWindow::~OffscreenWindow()
{
    if (ref_ != nullptr)
        DisposeWindow(ref_);
}

ControlRef OffscreenWindow::root() const
{
    return HIViewGetRoot(ref_);
}

cairo_surface_t* OffscreenWindow::surface() const
{
    return PlatformWindowSurface(ref_);
}

Rgba OffscreenWindow::pixel(int x, int y) const
{
    return pixelAt(surface(), x, y);
}

bool OffscreenWindow::writePng(const std::string& path) const
{
    // The qualifier is needed because the member of the same name hides the free function.
    return testkit::writePng(surface(), path);
}

// ---- FrameDriver ----------------------------------------------------------------------------

namespace
{

// Translates the kit's modifier bits, with two that cross over: kControl becomes cmdKey, and
// kApple becomes controlKey. Mouse button bits in the same mask are ignored.
UInt32 carbonModifiers(long buttons)
{
    UInt32 m = 0;
    if (buttons & kShift)
        m |= shiftKey;
    if (buttons & kControl)
        m |= cmdKey;
    if (buttons & kAlt)
        m |= optionKey;
    if (buttons & kApple)
        m |= controlKey;
    return m;
}

// Builds the set of held buttons as bits, so left and right together give 1 | 2 = 3. Contrast
// carbonButton, which names a single button.
UInt32 carbonButtons(long buttons)
{
    UInt32 b = 0;
    if (buttons & kLButton)
        b |= 1;
    if (buttons & kRButton)
        b |= 2;
    if (buttons & kMButton)
        b |= 4;
    return b;
}

// An event names one button, so right wins over middle, and anything else, even a mask without
// buttons, counts as primary.
EventMouseButton carbonButton(long buttons)
{
    if (buttons & kRButton)
        return kEventMouseButtonSecondary;
    if (buttons & kMButton)
        return kEventMouseButtonTertiary;
    return kEventMouseButtonPrimary;
}

} // namespace

// The frame must not be null. It is given the address of this object's own log, which is why the
// destructor has to detach it.
FrameDriver::FrameDriver(CFrame* frame) : target_(frame)
{
    target_->remember();
    target_->setDrawLog(&drawLog_);
}

FrameDriver::~FrameDriver()
{
    // Detaches only its own log, as another one may have been set on the frame since. This has to
    // precede forget(), which gives up the driver's reference and may end the frame's life.
    if (target_->getDrawLog() == &drawLog_)
        target_->setDrawLog(nullptr);
    target_->forget();
}

// All mouse input except a hover ends here. Without a platform control the frame's handlers are
// called directly; otherwise the point is converted to window and global coordinates and sent as a
// Carbon event.
bool FrameDriver::sendMouse(UInt32 kind, const CPoint& where, long buttons, int clickCount,
                            float wheel)
{
    ControlRef control = target_->getPlatformControl();
    if (control == nullptr)
    {
        CPoint p = where;
        switch (kind)
        {
        case kEventMouseDown:
        {
            // A direct call has no click count, so a count of 2 or more travels as the
            // kDoubleClick bit; the Carbon event below carries the number itself.
            const long b = clickCount >= 2 ? (buttons | kDoubleClick) : buttons;
            const CMouseEventResult r = target_->onMouseDown(p, b);
            // Both results mean the press was taken; the second only says that the view wants no
            // moves or release afterwards.
            return r == kMouseEventHandled || r == kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        case kEventMouseUp:
            return target_->onMouseUp(p, buttons) == kMouseEventHandled;
        case kEventMouseWheelMoved:
            return target_->onWheel(p, wheel, buttons);
        default:
            return target_->onMouseMoved(p, buttons) == kMouseEventHandled;
        }
    }
    WindowRef window = GetControlOwner(control);
    Rect windowBounds{};
    GetWindowBounds(window, kWindowContentRgn, &windowBounds);
    // Goes from frame to window to global coordinates. With a frame origin of (0, 20) and window
    // content at (100, 80), the frame point (10, 5) becomes (10, 25) in the window and (110, 105)
    // globally.
    const CPoint origin = target_->getSurfaceOrigin();
    const HIPoint inWindow{origin.x + where.x, origin.y + where.y};
    const HIPoint global{windowBounds.left + inWindow.x, windowBounds.top + inWindow.y};
    const UInt32 modifiers = carbonModifiers(buttons);
    // On a release no button is held any more, although the buttons argument still names the one
    // that went up, which carbonButton reads below.
    UInt32 held = carbonButtons(buttons);
    if (kind == kEventMouseUp)
        held = 0;
    // Set before the event is sent, so a handler that asks for the pointer or the modifiers sees
    // the same state as the event.
    PlatformSetMouseState(global.x, global.y, held, modifiers);

    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &event);
    SetEventParameter(event, kEventParamMouseLocation, typeHIPoint, sizeof(global), &global);
    SetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, sizeof(inWindow),
                      &inWindow);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
    SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(window), &window);
    if (kind == kEventMouseDown || kind == kEventMouseUp)
    {
        const EventMouseButton button = carbonButton(buttons);
        SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof(button), &button);
        const UInt32 clicks = static_cast<UInt32>(clickCount);
        SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof(clicks), &clicks);
    }
    if (kind == kEventMouseWheelMoved)
    {
        const EventMouseWheelAxis axis = kEventMouseWheelAxisY;
        // The Carbon delta is a whole number, so the distance is rounded: 1.5 sends 2 and 0.4
        // sends 0. A direct call passes the float unchanged.
        const SInt32 delta = static_cast<SInt32>(std::lround(wheel));
        SetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof(axis),
                          &axis);
        SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof(delta), &delta);
    }
    // The event counts as taken when the target returns noErr. Sending does not give up the
    // reference from CreateEvent, so it is released afterwards.
    const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
    ReleaseEvent(event);
    return status == noErr;
}

bool FrameDriver::mouseDown(const CPoint& where, long buttons, int clickCount)
{
    return sendMouse(kEventMouseDown, where, buttons, clickCount, 0);
}

// Only button bits make a drag; kShift alone still sends a plain move. The default argument holds
// the left button, so pass 0 for a move without buttons.
bool FrameDriver::mouseMove(const CPoint& where, long buttons)
{
    const bool pressed = (buttons & (kLButton | kMButton | kRButton)) != 0;
    return sendMouse(pressed ? kEventMouseDragged : kEventMouseMoved, where, buttons, 1, 0);
}

bool FrameDriver::mouseUp(const CPoint& where, long buttons)
{
    return sendMouse(kEventMouseUp, where, buttons, 1, 0);
}

// The answer is that of the press; the release is sent even if the press was refused.
bool FrameDriver::click(const CPoint& where, long buttons)
{
    const bool down = mouseDown(where, buttons);
    mouseUp(where, buttons);
    return down;
}

// Sends the full sequence of press, release, press and release, with click count 2 on the second
// press only, and reports that second press.
bool FrameDriver::doubleClick(const CPoint& where, long buttons)
{
    mouseDown(where, buttons, 1);
    mouseUp(where, buttons);
    const bool down = mouseDown(where, buttons, 2);
    mouseUp(where, buttons);
    return down;
}

bool FrameDriver::wheel(const CPoint& where, float distance, long modifiers)
{
    return sendMouse(kEventMouseWheelMoved, where, modifiers, 1, distance);
}

// With a window, only the platform's mouse state changes, with no buttons or modifiers, and the
// frame sees nothing until it asks for the pointer.
void FrameDriver::hover(const CPoint& where)
{
    ControlRef control = target_->getPlatformControl();
    if (control == nullptr)
    {
        // A frame without a window learns the pointer from a move.
        CPoint p = where;
        target_->onMouseMoved(p, 0);
        return;
    }
    Rect windowBounds{};
    GetWindowBounds(GetControlOwner(control), kWindowContentRgn, &windowBounds);
    const CPoint origin = target_->getSurfaceOrigin();
    PlatformSetMouseState(windowBounds.left + origin.x + where.x,
                          windowBounds.top + origin.y + where.y, 0, 0);
}

// Sends a press and a release for one key and reports whether the press was taken. The direct path
// chooses a virtual key by keyCode and falls back to the character; the windowed path puts both in
// the event.
bool FrameDriver::sendKey(char character, UInt32 keyCode, long modifiers)
{
    ControlRef control = target_->getPlatformControl();
    if (control == nullptr)
    {
        VstKeyCode key{0, 0, 0};
        switch (keyCode)
        {
        case kVK_Return:
            key.virt = VKEY_RETURN;
            break;
        case kVK_ANSI_KeypadEnter:
            key.virt = VKEY_ENTER;
            break;
        case kVK_Tab:
            key.virt = VKEY_TAB;
            break;
        case kVK_Delete:
            key.virt = VKEY_BACK;
            break;
        case kVK_ForwardDelete:
            key.virt = VKEY_DELETE;
            break;
        case kVK_Escape:
            key.virt = VKEY_ESCAPE;
            break;
        case kVK_LeftArrow:
            key.virt = VKEY_LEFT;
            break;
        case kVK_RightArrow:
            key.virt = VKEY_RIGHT;
            break;
        case kVK_UpArrow:
            key.virt = VKEY_UP;
            break;
        case kVK_DownArrow:
            key.virt = VKEY_DOWN;
            break;
        default:
            // The cast through unsigned char keeps bytes above 127 from turning negative.
            key.character = static_cast<unsigned char>(character);
            break;
        }
        if (modifiers & kShift)
            key.modifier |= MODIFIER_SHIFT;
        const int32_t used = target_->onKeyDown(key);
        target_->onKeyUp(key);
        return used == 1;
    }
    WindowRef window = GetControlOwner(control);
    const UInt32 mods = carbonModifiers(modifiers);
    bool taken = false;
    // Each pass builds and releases its own event. The release is sent whatever the press
    // returned, and its status does not affect the result.
    for (UInt32 kind : {UInt32(kEventRawKeyDown), UInt32(kEventRawKeyUp)})
    {
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassKeyboard, kind, 0, kEventAttributeUserEvent, &event);
        SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &character);
        SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof(keyCode), &keyCode);
        SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(mods), &mods);
        const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
        if (kind == kEventRawKeyDown)
            taken = status == noErr;
        ReleaseEvent(event);
    }
    return taken;
}

bool FrameDriver::keyDown(char character, long modifiers)
{
    // 0xFFFF matches none of the key codes tested in sendKey, so a frame without a window gets the
    // character itself.
    return sendKey(character, 0xFFFF, modifiers);
}

// Pairs each supported VKEY_ code with a Mac key code and the character sent with it; arrows keep
// character 0. VKEY_SPACE sets only the character, so it travels like keyDown(' '). An unlisted
// code returns false and sends nothing.
bool FrameDriver::keyVirtual(unsigned char vkey, long modifiers)
{
    UInt32 code = 0xFFFF;
    char character = 0;
    switch (vkey)
    {
    case VKEY_RETURN:
        code = kVK_Return;
        character = '\r';
        break;
    case VKEY_ENTER:
        code = kVK_ANSI_KeypadEnter;
        character = 3;
        break;
    case VKEY_TAB:
        code = kVK_Tab;
        character = '\t';
        break;
    case VKEY_BACK:
        code = kVK_Delete;
        character = 8;
        break;
    case VKEY_DELETE:
        code = kVK_ForwardDelete;
        character = 127;
        break;
    case VKEY_ESCAPE:
        code = kVK_Escape;
        character = 27;
        break;
    case VKEY_LEFT:
        code = kVK_LeftArrow;
        break;
    case VKEY_RIGHT:
        code = kVK_RightArrow;
        break;
    case VKEY_UP:
        code = kVK_UpArrow;
        break;
    case VKEY_DOWN:
        code = kVK_DownArrow;
        break;
    case VKEY_SPACE:
        character = ' ';
        break;
    default:
        return false;
    }
    return sendKey(character, code, modifiers);
}

// Sends one press and release per byte of the string and drops the results, so a refused key does
// not stop the rest.
void FrameDriver::typeText(const std::string& text)
{
    for (char c : text)
        keyDown(c);
}

// Painting is detected by comparing the frame's paint count before and after the idle call.
bool FrameDriver::idle()
{
    const int32_t before = target_->getPaintCount();
    target_->idle();
    return target_->getPaintCount() != before;
}

// The frame may start away from the surface's corner, so its origin is added: with origin (0, 20),
// frame pixel (10, 5) is read at (10, 25).
Rgba FrameDriver::pixel(int x, int y) const
{
    const CPoint origin = target_->getSurfaceOrigin();
    return pixelAt(target_->getSurface(), static_cast<int>(origin.x) + x,
                   static_cast<int>(origin.y) + y);
}

// Writes the whole surface without applying the frame's origin, so positions in the PNG are
// surface coordinates, unlike those of pixel().
bool FrameDriver::writePng(const std::string& path) const
{
    return testkit::writePng(target_->getSurface(), path);
}

// ---- Canvas ---------------------------------------------------------------------------------

Canvas::Canvas(int width, int height, const CColor& background)
    : ctx_(std::make_unique<COffscreenContext>(width, height, background))
{
    // The context receives the address of a member, so a Canvas has to stay where it was built;
    // its unique_ptr member already rules out copying.
    ctx_->setDrawLog(&drawLog_);
}

Canvas::~Canvas() = default;

// Canvas coordinates are surface coordinates, so no origin is added here.
Rgba Canvas::pixel(int x, int y) const
{
    return pixelAt(ctx_->getSurface(), x, y);
}

bool Canvas::writePng(const std::string& path) const
{
    return testkit::writePng(ctx_->getSurface(), path);
}

cairo_surface_t* Canvas::surface() const
{
    return ctx_->getSurface();
}

} // namespace testkit
