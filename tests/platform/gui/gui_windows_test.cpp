// Carbon windows, controls, events and popup menus of the stand-in: the control tree and its
// bounds, handles that stay refused after disposal, handler chains, the routing of a window's
// mouse events to its controls, the event queue, and menus answered by the responder.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "testkit.h"

// Found by argument lookup from inside the assertions.
inline bool operator==(const Rect& a, const Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

namespace
{

// Takes the edges as left, top, right, bottom, while Rect stores top, left, bottom, right, so
// rect(10, 20, 110, 120) gives left 10 and top 20.
Rect rect(short l, short t, short r, short b)
{
    return Rect{t, l, b, r};
}

// User data for journalHandler, one object per installed handler. Several objects share one
// journal, so the order of calls across different targets can be read from a single list. Handlers
// receive a raw pointer to it, so it has to live as long as events can still reach them.
struct Journaled
{
    std::vector<std::string>* journal;
    std::string name;
    OSStatus answer;
    // When true, answer is ignored and the handler returns whatever the rest of the chain
    // returned.
    bool callNext = false;
};

// The name is written before the event is passed on, so a handler that calls the next one appears
// in the journal ahead of it.
OSStatus journalHandler(EventHandlerCallRef call, EventRef event, void* data)
{
    auto* j = static_cast<Journaled*>(data);
    j->journal->push_back(j->name);
    if (j->callNext)
        return CallNextEventHandler(call, event);
    return j->answer;
}

// The caller owns the returned event and has to release it. The point is in window coordinates and
// lives on this stack frame, so the event must carry its own copy of it.
EventRef mouseEvent(UInt32 kind, double x, double y)
{
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, 0, 0, &e);
    const HIPoint p{x, y};
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof(p), &p);
    return e;
}

} // namespace

TEST(GuiWindows, ControlsFormATreeAndMoveWithTheirContainer)
{
    WindowRef w = nullptr;
    // Left and right are both 10, so the rectangle has no width. Creation is refused and w keeps
    // its null value.
    Rect bad = rect(10, 10, 10, 50);
    EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bad, &w), paramErr);
    EXPECT_EQ(w, nullptr);
    // Counted relative to the start, so windows that exist before this test do not upset the
    // checks.
    const UInt32 before = PlatformWindowCount();
    Rect content = rect(100, 50, 400, 250);
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &content, &w), noErr);
    EXPECT_EQ(PlatformWindowCount(), before + 1);
    Rect b{};
    EXPECT_EQ(GetWindowBounds(w, kWindowContentRgn, &b), noErr);
    EXPECT_EQ(b, content);
    EXPECT_EQ(testkit::pixelAt(PlatformWindowSurface(w), 10, 10),
              (testkit::Rgba{255, 255, 255, 255}));

    ControlRef root = HIViewGetRoot(w);
    ASSERT_NE(root, nullptr);
    ControlRef pane = nullptr, inner = nullptr;
    Rect paneBounds = rect(10, 20, 110, 120);
    ASSERT_EQ(CreateUserPaneControl(w, &paneBounds, kControlSupportsEmbedding, &pane), noErr);
    Rect innerBounds = rect(15, 25, 35, 45);
    ASSERT_EQ(CreateUserPaneControl(w, &innerBounds, 0, &inner), noErr);
    ASSERT_EQ(EmbedControl(inner, pane), noErr);
    // Embedding keeps the offset from the container: the root at (0, 0), the pane at (10, 20).
    GetControlBounds(inner, &b);
    // Inner was made at (15, 25) under the root, so inside the pane it lands at 10 + 15 = 25 and
    // 20 + 25 = 45. Its 20 by 20 size is kept, which gives right 45 and bottom 65.
    EXPECT_EQ(b, rect(25, 45, 45, 65));
    EXPECT_EQ(EmbedControl(pane, inner), paramErr); // a container may not go inside its child
    ControlRef parent = nullptr;
    EXPECT_EQ(GetSuperControl(inner, &parent), noErr);
    EXPECT_EQ(parent, pane);
    UInt16 count = 0;
    CountSubControls(pane, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetControlOwner(inner), w);

    // The pane goes from (10, 20) to (50, 60), a shift of 40 both ways, and the embedded control
    // follows from (25, 45) to (65, 85).
    MoveControl(pane, 50, 60);
    GetControlBounds(pane, &b);
    EXPECT_EQ(b, rect(50, 60, 150, 160));
    GetControlBounds(inner, &b);
    EXPECT_EQ(b, rect(65, 85, 85, 105));
    // Sizing keeps the top left corner: 50 + 30 = 80 and 60 + 40 = 100.
    SizeControl(pane, 30, 40);
    GetControlBounds(pane, &b);
    EXPECT_EQ(b, rect(50, 60, 80, 100));

    // Disposal takes the controls inside; their handles stay refused.
    DisposeControl(pane);
    EXPECT_FALSE(IsValidControlHandle(pane));
    EXPECT_FALSE(IsValidControlHandle(inner));
    // b still holds the pane's last bounds here, so the zero rectangle shows that a refused handle
    // overwrites the output instead of leaving old values in it.
    GetControlBounds(inner, &b);
    EXPECT_EQ(b, rect(0, 0, 0, 0));
    // The root is still valid at this point, so the error can only come from the disposed inner
    // control.
    EXPECT_EQ(EmbedControl(inner, root), controlHandleInvalidErr);
    EXPECT_EQ(GetControlOwner(inner), nullptr);

    DisposeWindow(w);
    EXPECT_FALSE(IsValidWindowPtr(w));
    EXPECT_FALSE(IsValidControlHandle(root));
    EXPECT_EQ(GetWindowBounds(w, kWindowContentRgn, &b), errInvalidWindowRef);
    EXPECT_EQ(PlatformWindowSurface(w), nullptr);
    EXPECT_EQ(PlatformWindowCount(), before);
}

TEST(GuiWindows, ResizingAWindowKeepsItsContent)
{
    testkit::OffscreenWindow window(20, 20);
    cairo_t* cr = cairo_create(window.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, 5, 5);
    cairo_fill(cr);
    // Ends the drawing before the resize, so the context holds no reference to the surface while
    // the window changes size. The surface is asked for again afterwards instead of being kept in
    // a variable.
    cairo_destroy(cr);
    SizeWindow(window.window(), 40, 30, true);
    EXPECT_EQ(cairo_image_surface_get_width(window.surface()), 40);
    // (2, 2) lies in the black 5 by 5 square drawn before the resize, while (30, 25) lies outside
    // the old 20 by 20 area and has to come up white.
    EXPECT_EQ(window.pixel(2, 2), (testkit::Rgba{0, 0, 0, 255}));
    EXPECT_EQ(window.pixel(30, 25), (testkit::Rgba{255, 255, 255, 255}));
}

TEST(GuiEvents, HandlersRunNewestFirstUpTheChain)
{
    testkit::OffscreenWindow window(100, 100);
    ControlRef pane = nullptr;
    Rect bounds = rect(0, 0, 50, 50);
    CreateUserPaneControl(window.window(), &bounds, 0, &pane);
    std::vector<std::string> journal;
    const EventTypeSpec type = {kEventClassControl, kEventControlDraw};
    Journaled olderOnPane{&journal, "pane-older", noErr};
    // Answers eventNotHandledErr without calling the next handler itself, which lets the event go
    // on to the older handler on the same pane. That one answers noErr and ends the walk, so
    // neither the window nor the application is reached.
    Journaled newerOnPane{&journal, "pane-newer", eventNotHandledErr};
    // Calls on explicitly, so the noErr seen by the sender below is the application's answer, not
    // the eventNotHandledErr stored here.
    Journaled onWindow{&journal, "window", eventNotHandledErr, true};
    Journaled onApp{&journal, "application", noErr};
    EventHandlerRef refs[4] = {};
    // Application and window handlers are installed first yet come last in the chain: the target
    // decides between levels, and age counts only among handlers on the same target.
    InstallEventHandler(GetApplicationEventTarget(), journalHandler, 1, &type, &onApp, &refs[0]);
    InstallEventHandler(GetWindowEventTarget(window.window()), journalHandler, 1, &type, &onWindow,
                        &refs[1]);
    InstallEventHandler(GetControlEventTarget(pane), journalHandler, 1, &type, &olderOnPane,
                        &refs[2]);
    InstallEventHandler(GetControlEventTarget(pane), journalHandler, 1, &type, &newerOnPane,
                        &refs[3]);

    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &e);
    EXPECT_EQ(SendEventToEventTarget(e, GetControlEventTarget(pane)), noErr);
    EXPECT_EQ(journal, (std::vector<std::string>{"pane-newer", "pane-older"}));

    // Sent to the window: its handler passes on to the application.
    journal.clear();
    EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(window.window())), noErr);
    EXPECT_EQ(journal, (std::vector<std::string>{"window", "application"}));

    // Disposing of the pane takes its handlers: removing them later is refused, not a crash.
    DisposeControl(pane);
    EXPECT_EQ(RemoveEventHandler(refs[2]), paramErr);
    EXPECT_EQ(RemoveEventHandler(refs[1]), noErr);
    // The application target outlives this test, while onApp and the journal are locals. Without
    // this removal a later control draw event could reach the handler with a dangling pointer.
    EXPECT_EQ(RemoveEventHandler(refs[0]), noErr);
    EXPECT_EQ(SendEventToEventTarget(e, GetControlEventTarget(pane)), paramErr);
    ReleaseEvent(e);
}

TEST(GuiEvents, ParametersAreTypedCopies)
{
    EventRef e = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e), noErr);
    EXPECT_EQ(GetEventClass(e), static_cast<UInt32>(kEventClassMouse));
    const HIPoint p{1.5, 2.5};
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof(p), &p);
    HIPoint q{0, 0};
    UInt32 size = 0;
    EXPECT_EQ(
        GetEventParameter(e, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof(q), &size, &q),
        noErr);
    EXPECT_EQ(size, sizeof(HIPoint));
    EXPECT_EQ(q.y, 2.5);
    // The parameter exists but was stored as typeHIPoint. Asking for another type is an error,
    // with no conversion to a QuickDraw point.
    EXPECT_EQ(GetEventParameter(e, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(q),
                                nullptr, &q),
              paramErr);
    // A parameter that was never set has its own error code, distinct from the one for a wrong
    // type.
    EXPECT_EQ(GetEventParameter(e, kEventParamClickCount, typeUInt32, nullptr, 4, nullptr, &size),
              eventParameterNotFoundErr);
    ReleaseEvent(e);
}

TEST(GuiEvents, AWindowPassesMouseEventsToTheControlUnderThePointer)
{
    testkit::OffscreenWindow window(200, 100);
    ControlRef left = nullptr, right = nullptr, onTop = nullptr;
    // Left covers x from 0 to 100 and right from 100 to 200. The third rectangle covers the upper
    // right corner of right and is created last, so it is in front there.
    Rect a = rect(0, 0, 100, 100), b = rect(100, 0, 200, 100), c = rect(150, 0, 200, 50);
    CreateUserPaneControl(window.window(), &a, 0, &left);
    CreateUserPaneControl(window.window(), &b, 0, &right);
    CreateUserPaneControl(window.window(), &c, 0, &onTop);
    std::vector<std::string> journal;
    Journaled jl{&journal, "left", noErr}, jr{&journal, "right", noErr},
        jt{&journal, "top", eventNotHandledErr};
    const EventTypeSpec types[] = {{kEventClassMouse, kEventMouseDown},
                                   {kEventClassMouse, kEventMouseDragged},
                                   {kEventClassMouse, kEventMouseUp}};
    // No handler reference is kept, since handlers go away together with their control.
    InstallEventHandler(GetControlEventTarget(left), journalHandler, 3, types, &jl, nullptr);
    InstallEventHandler(GetControlEventTarget(right), journalHandler, 3, types, &jr, nullptr);
    InstallEventHandler(GetControlEventTarget(onTop), journalHandler, 3, types, &jt, nullptr);
    // onTop lies inside right but is not embedded in it: it does not pass the event on.
    for (auto [kind, x] : {std::pair{kEventMouseDown, 160.0},
                           {kEventMouseDown, 120.0},
                           {kEventMouseDragged, 20.0},
                           {kEventMouseUp, 20.0},
                           {kEventMouseDown, 20.0}})
    {
        // All events use y = 10. A press at 160 hits onTop and one at 120 hits right. The drag and
        // the release at 20 are over left but still go to right. The release ends the capture, so
        // the last press at 20 reaches left.
        EventRef e = mouseEvent(kind, x, 10);
        SendEventToEventTarget(e, GetWindowEventTarget(window.window()));
        ReleaseEvent(e);
    }
    // The press on right captures the drag and the release, wherever they are.
    EXPECT_EQ(journal, (std::vector<std::string>{"top", "right", "right", "right", "left"}));
}

TEST(GuiEvents, TheMainQueueHoldsPostedEventsUntilTaken)
{
    EventQueueRef q = GetMainEventQueue();
    // The main queue is shared by the whole process, so anything left in it would spoil the counts
    // below.
    FlushEventQueue(q);
    EventRef update = nullptr, other = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowUpdate, 0, 0, &update);
    CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &other);
    EXPECT_EQ(PostEventToQueue(q, other, kEventPriorityStandard), noErr);
    EXPECT_EQ(PostEventToQueue(q, update, kEventPriorityStandard), noErr);
    EXPECT_EQ(PostEventToQueue(q, update, kEventPriorityStandard), eventAlreadyPostedErr);
    EXPECT_EQ(GetNumEventsInQueue(q), 2u);
    const EventTypeSpec wanted[] = {{kEventClassWindow, kEventWindowUpdate},
                                    {kEventClassWindow, kEventWindowDrawContent}};
    // The mouse event was posted first but is not in the wanted list, so the search passes over it
    // and finds the update behind it.
    EventRef found = AcquireFirstMatchingEventInQueue(q, 2, wanted, 0);
    EXPECT_EQ(found, update);
    // Acquiring leaves the event in the queue and adds a reference. Both have to be undone:
    // removal takes it out of the queue, and the release gives back the acquired reference. The
    // reference from CreateEvent is released at the end.
    EXPECT_EQ(RemoveEventFromQueue(q, found), noErr);
    ReleaseEvent(found);
    EXPECT_EQ(AcquireFirstMatchingEventInQueue(q, 2, wanted, 0), nullptr);
    EXPECT_EQ(GetNumEventsInQueue(q), 1u);
    FlushEventQueue(q);
    ReleaseEvent(update);
    ReleaseEvent(other);
}

TEST(GuiMenus, PopUpMenuSelectReturnsTheResponderChoice)
{
    testkit::Harness harness;
    MenuRef menu = nullptr;
    ASSERT_EQ(CreateNewMenu(7, 0, &menu), noErr);
    const char* items[] = {"First", "-", "Second", "Third"};
    for (const char* text : items)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
        AppendMenuItemTextWithCFString(menu, s, text[0] == '-' ? kMenuItemAttrSeparator : 0, 0,
                                       nullptr);
        CFRelease(s);
    }
    // Items are numbered from 1 and the separator counts, so 4 is "Third".
    DisableMenuItem(menu, 4);
    EXPECT_EQ(CountMenuItems(menu), 4);

    EXPECT_EQ(PopUpMenuSelect(menu, 10, 20, 1), 0); // no responder: no choice
    const struct
    {
        int answer;
        SInt32 result;
    } cases[] = {{3, (7 << 16) | 3}, {1, (7 << 16) | 1}, {2, 0}, {4, 0}, {5, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        harness.answerMenus([&](const PlatformMenu&) { return c.answer; });
        EXPECT_EQ(PopUpMenuSelect(menu, 10, 20, 1), c.result) << c.answer;
    }
    const auto records = harness.menus();
    // One call without a responder plus six cases. Record 0 is therefore the unanswered call, and
    // record n belongs to case n - 1.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].items[2].text, "Second");
    EXPECT_TRUE(records[0].items[1].separator);
    EXPECT_FALSE(records[0].items[3].enabled);
    EXPECT_EQ(records[1].answer, 3);
    // This is the case that answered 2, the separator: the record holds the 0 that was accepted,
    // not the number the responder gave.
    EXPECT_EQ(records[3].answer, 0);
    EXPECT_EQ(records[0].top, 10);
    EXPECT_EQ(ReleaseMenu(menu), noErr);
    // A released menu gives no choice instead of an error code, because the return value has room
    // only for a selection.
    EXPECT_EQ(PopUpMenuSelect(menu, 0, 0, 0), 0);
    EXPECT_EQ(ReleaseMenu(menu), menuInvalidErr);
}
