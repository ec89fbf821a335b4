/*
 * Opens an effect's own view in a hidden window, lets it paint and streams the window's pixels as
 * a PNG into an OutputFile. drawEditorPicture runs the steps in a fixed order: find a registered
 * view component, create window and view, fit the window to the view, run the caller's function,
 * then the timers, then write. Window and view sit in owner objects, so a throw at a later step
 * still closes both. The caller has to commit the picture afterwards, since nothing here does.
 */
#include "auhostEditor.h"

#include "auhostUnit.h"

#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>
#include <Platform/PlatformTest.h>

#include <cairo.h>

#include <vector>

namespace
{

// The first view component the effect names that is registered.
AudioComponent viewComponentOf(AudioUnit effect)
{
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(effect, kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &size, nullptr) != noErr ||
        size < sizeof(AudioComponentDescription))
        throw HostError("the effect names no view component");
    std::vector<AudioComponentDescription> views(size / sizeof(AudioComponentDescription));
    check(AudioUnitGetProperty(effect, kAudioUnitProperty_GetUIComponentList,
                               kAudioUnitScope_Global, 0, views.data(), &size),
          "reading the effect's view components");
    // The read may return fewer entries than announced; the rest would be zeroed descriptions,
    // which act as wildcards in the search below.
    views.resize(size / sizeof(AudioComponentDescription));
    // The effect's order is its preference: unregistered entries are skipped, and the first match
    // wins.
    for (const AudioComponentDescription& desc : views)
        if (AudioComponent found = AudioComponentFindNext(nullptr, &desc))
            return found;
    throw HostError("no view component named by the effect is registered");
}

// A hidden document window, disposed of with this object.
class HostWindow
{
public:
    HostWindow()
    {
        // Top, left, bottom, right: a provisional 100 by 100 window. If creation fails, the
        // constructor throws and the destructor does not run, so no null window is disposed of.
        const Rect bounds{100, 100, 200, 200};
        check(CreateNewWindow(kDocumentWindowClass,
                              kWindowCompositingAttribute | kWindowStandardHandlerAttribute,
                              &bounds, &window),
              "creating the window");
    }
    ~HostWindow() { DisposeWindow(window); }
    // A copy would dispose of the same window twice.
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    WindowRef window = nullptr;
};

// An open view component instance, closed with this object (before the window goes).
class HostView
{
public:
    explicit HostView(AudioComponent component)
    {
        check(AudioComponentInstanceNew(component, &view), "opening the view component");
    }
    ~HostView() { AudioComponentInstanceDispose(view); }
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;
    AudioComponentInstance view = nullptr;
};

} // namespace

void drawEditorPicture(AudioUnit effect, OutputFile& picture, double seconds,
                       const std::function<void()>& whileOpen)
{
    const AudioComponent viewComponent = viewComponentOf(effect);
    HostWindow host;
    HostView view(viewComponent);

    ControlRef root = nullptr;
    check(GetRootControl(host.window, &root), "finding the window's root control");
    const Float32Point location{0, 0};
    // Asks for no particular size; the one the view settles on is read back from its control.
    const Float32Point size{0, 0};
    ControlRef pane = nullptr;
    check(AudioUnitCarbonViewCreate(view.view, effect, host.window, root, &location, &size, &pane),
          "creating the view");
    if (pane == nullptr)
        throw HostError("the view gave no control");

    // The window takes the size the view chose.
    Rect bounds{};
    GetControlBounds(pane, &bounds);
    // Right and bottom edges rather than differences, so an offset is covered too: left 10 and
    // right 410 need a window 410 wide.
    const int width = bounds.right, height = bounds.bottom;
    if (width <= 0 || height <= 0)
        throw HostError("the view has no size (" + std::to_string(width) + " x " +
                        std::to_string(height) + ")");
    SizeWindow(host.window, static_cast<short>(width), static_cast<short>(height), false);
    ShowWindow(host.window);

    if (whileOpen)
        whileOpen();
    // The view paints from its timers only.
    PlatformRunMainLoopFor(seconds);

    cairo_surface_t* surface = PlatformWindowSurface(host.window);
    if (surface == nullptr)
        throw HostError("the window has no surface");
    // Completes pending drawing before the pixels are read.
    cairo_surface_flush(surface);
    // Captures nothing, so it converts to the C function pointer cairo takes; the OutputFile
    // travels through the closure argument.
    const cairo_write_func_t write =
        [](void* closure, const unsigned char* data, unsigned int length)
    {
        // An exception must not unwind through cairo's C code, so it becomes a status. Its text is
        // lost there, and the error thrown at the end names only the path.
        try
        {
            static_cast<OutputFile*>(closure)->write(data, length);
            return CAIRO_STATUS_SUCCESS;
        }
        catch (const HostError&)
        {
            return CAIRO_STATUS_WRITE_ERROR;
        }
    };
    if (cairo_surface_write_to_png_stream(surface, write, &picture) != CAIRO_STATUS_SUCCESS)
        throw HostError("cannot write " + picture.path());
}
