// Carbon windows, controls (panes), events and popup menus of the stand-in platform.
//
// Windows are offscreen: each has an ARGB32 Cairo surface the size of its content area, placed
// at its content bounds on one virtual screen. Controls live in a window's tree under its root
// control. Their bounds are read and set in window coordinates (top-left of the content area),
// but a control keeps its place relative to its container, as views do: moving a control moves
// the controls embedded in it, and embedding a control in another container moves it by the
// difference between the two containers' positions. Window, control, event-handler and menu
// references are handles that are never reused: a call with a disposed one is refused with an
// error status instead of touching freed memory. Everything but PostEventToQueue is for the
// main thread.
//
// Events follow Carbon's handler chains: SendEventToEventTarget offers an event to the handlers
// of the target (the last installed first), then to those of the containing control, the
// window and the application. A mouse or keyboard event that no handler of a window takes is
// passed on to the topmost visible control under the mouse (keys: to the keyboard focus
// control, else the topmost control with a handler) and its containers.
//
// Popup menus never block: they are recorded and answered at once by the responder set with
// PlatformSetMenuResponder, or left without a choice when none is set.
#pragma once

#include <Carbon/CarbonEventLoop.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGGeometry.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

typedef struct _cairo_surface cairo_surface_t;

// ---- Status codes ---------------------------------------------------------------------------
enum
{
    errInvalidWindowRef = -5600,
    errControlIsNotEmbedder = -30590,
    controlHandleInvalidErr = -30599,
    eventAlreadyPostedErr = -9860,
    eventClassInvalidErr = -9862,
    eventHandlerAlreadyInstalledErr = -9866,
    eventParameterNotFoundErr = -9870,
    menuInvalidErr = -5623
};

// ---- Windows --------------------------------------------------------------------------------
typedef struct OpaqueWindowPtr* WindowRef;
typedef WindowRef WindowPtr;
typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;

enum
{
    kAlertWindowClass = 1,
    kMovableAlertWindowClass = 2,
    kModalWindowClass = 3,
    kMovableModalWindowClass = 4,
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kUtilityWindowClass = 8,
    kPlainWindowClass = 13,
    kOverlayWindowClass = 14
};

enum
{
    kWindowNoAttributes = 0,
    kWindowCloseBoxAttribute = 1u << 0,
    kWindowResizableAttribute = 1u << 4,
    kWindowCompositingAttribute = 1u << 19,
    kWindowStandardHandlerAttribute = 1u << 25
};

enum
{
    kWindowStructureRgn = 32,
    kWindowContentRgn = 33
};

// Creates a hidden offscreen window whose content area is contentBounds (screen coordinates),
// with a root control and a surface cleared to opaque white. paramErr for an empty or inverted
// rectangle or one larger than 16384 pixels either way.
CF_EXPORT OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                                   const Rect* contentBounds, WindowRef* outWindow);
// Disposes of the window, its controls and their event handlers.
CF_EXPORT void DisposeWindow(WindowRef window);
CF_EXPORT void ShowWindow(WindowRef window);
CF_EXPORT void HideWindow(WindowRef window);
CF_EXPORT Boolean IsWindowVisible(WindowRef window);
CF_EXPORT Boolean IsValidWindowPtr(WindowRef window);
// The content (or structure, the same here) bounds in screen coordinates.
CF_EXPORT OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode,
                                   Rect* globalBounds);
// Moves and resizes the content area; a new size gets a new white surface with the old
// content copied to its top-left.
CF_EXPORT OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode,
                                   const Rect* globalBounds);
CF_EXPORT void SizeWindow(WindowRef window, short width, short height, Boolean update);
CF_EXPORT OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
CF_EXPORT OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle);

// ---- Controls -------------------------------------------------------------------------------
typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef SInt32 SRefCon;
typedef CGPoint HIPoint;
typedef CGRect HIRect;

enum
{
    kControlSupportsEmbedding = 1u << 1,
    kControlSupportsFocus = 1u << 2,
    kControlWantsActivate = 1u << 4
};

// The window's root control (every other control lies inside it).
CF_EXPORT OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
CF_EXPORT OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
CF_EXPORT HIViewRef HIViewGetRoot(WindowRef window);
// A user pane at bounds (window coordinates), embedded in the window's root control.
CF_EXPORT OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                                         ControlRef* outControl);
// Moves control into container (same window; container may not lie inside control), keeping
// its offset from its container, as the topmost child of container.
CF_EXPORT OSStatus EmbedControl(ControlRef control, ControlRef container);
CF_EXPORT OSStatus GetSuperControl(ControlRef control, ControlRef* outParent);
CF_EXPORT OSStatus CountSubControls(ControlRef control, UInt16* outNumChildren);
// The child at index, 1 = the first embedded.
CF_EXPORT OSStatus GetIndexedSubControl(ControlRef control, UInt16 index,
                                        ControlRef* outSubControl);
// Disposes of the control, the controls inside it and their event handlers.
CF_EXPORT void DisposeControl(ControlRef control);
CF_EXPORT Boolean IsValidControlHandle(ControlRef control);
CF_EXPORT WindowRef GetControlOwner(ControlRef control);
// Bounds in window coordinates.
CF_EXPORT Rect* GetControlBounds(ControlRef control, Rect* outBounds);
CF_EXPORT void SetControlBounds(ControlRef control, const Rect* bounds);
// Moves the control's top-left to (h, v), window coordinates, with everything inside it.
CF_EXPORT void MoveControl(ControlRef control, SInt16 h, SInt16 v);
CF_EXPORT void SizeControl(ControlRef control, SInt16 width, SInt16 height);
CF_EXPORT void ShowControl(ControlRef control);
CF_EXPORT void HideControl(ControlRef control);
CF_EXPORT Boolean IsControlVisible(ControlRef control);
CF_EXPORT void SetControlReference(ControlRef control, SRefCon data);
CF_EXPORT SRefCon GetControlReference(ControlRef control);
// Marks the control as needing display (counted; painting is the control owner's business).
CF_EXPORT OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay);
CF_EXPORT OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, SInt16 part);
CF_EXPORT OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl);

// The mouse: position and state as the last delivered mouse event left them.
typedef UInt32 HICoordinateSpace;
enum
{
    kHICoordSpace72DPIGlobal = 1,
    kHICoordSpaceScreenPixel = 2,
    kHICoordSpaceWindow = 3,
    kHICoordSpaceView = 4
};
// The pointer in screen coordinates, in inObject's window (a WindowRef) or in inObject's view
// (a ControlRef: offsets from its top-left).
CF_EXPORT OSStatus HIGetMousePosition(HICoordinateSpace space, void* inObject, HIPoint* outPoint);
CF_EXPORT void GetGlobalMouse(Point* globalMouse);
// Bit 0 primary, bit 1 secondary, bit 2 tertiary button.
CF_EXPORT UInt32 GetCurrentEventButtonState(void);
CF_EXPORT UInt32 GetCurrentEventKeyModifiers(void);

// ---- Events ---------------------------------------------------------------------------------
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventQueueRef* EventQueueRef;
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef SInt16 EventPriority;
typedef UInt32 EventAttributes;
typedef UInt16 EventMouseButton;
typedef SInt32 EventMouseWheelAxis;

typedef struct EventTypeSpec
{
    UInt32 eventClass;
    UInt32 eventKind;
} EventTypeSpec;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                        void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;

static inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine)
{
    return userRoutine;
}
static inline void DisposeEventHandlerUPP(EventHandlerUPP userUPP)
{
    (void)userUPP;
}

enum
{
    kEventClassMouse = 0x6D6F7573 /* 'mous' */,
    kEventClassKeyboard = 0x6B657962 /* 'keyb' */,
    kEventClassApplication = 0x6170706C /* 'appl' */,
    kEventClassWindow = 0x77696E64 /* 'wind' */,
    kEventClassControl = 0x636E746C /* 'cntl' */,
    kEventClassCommand = 0x636D6473 /* 'cmds' */
};

enum
{
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    kEventMouseEntered = 8,
    kEventMouseExited = 9,
    kEventMouseWheelMoved = 10
};

enum
{
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
    kEventRawKeyModifiersChanged = 4
};

enum
{
    kEventWindowUpdate = 1,
    kEventWindowDrawContent = 2,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowBoundsChanged = 27,
    kEventWindowClose = 72
};

enum
{
    kEventControlInitialize = 1000,
    kEventControlDispose = 1001,
    kEventControlHit = 1,
    kEventControlDraw = 4,
    kEventControlClick = 13,
    kEventControlBoundsChanged = 154,
    kEventControlOwningWindowChanged = 159
};

enum
{
    kEventParamDirectObject = 0x2D2D2D2D /* '----' */,
    kEventParamWindowRef = 0x77696E64 /* 'wind' */,
    kEventParamControlRef = 0x6374726C /* 'ctrl' */,
    kEventParamMouseLocation = 0x6D6C6F63 /* 'mloc' */,
    kEventParamWindowMouseLocation = 0x776D6F75 /* 'wmou' */,
    kEventParamMouseButton = 0x6D62746E /* 'mbtn' */,
    kEventParamClickCount = 0x63636E74 /* 'ccnt' */,
    kEventParamMouseWheelAxis = 0x6D776178 /* 'mwax' */,
    kEventParamMouseWheelDelta = 0x6D77646C /* 'mwdl' */,
    kEventParamKeyModifiers = 0x6B6D6F64 /* 'kmod' */,
    kEventParamKeyCode = 0x6B636F64 /* 'kcod' */,
    kEventParamKeyMacCharCodes = 0x6B636872 /* 'kchr' */,
    kEventParamCGContextRef = 0x636E7478 /* 'cntx' */,
    kEventParamPreviousBounds = 0x70726264 /* 'prbd' */,
    kEventParamCurrentBounds = 0x63726374 /* 'crct' */
};

enum
{
    typeWindowRef = 0x77696E64 /* 'wind' */,
    typeControlRef = 0x6374726C /* 'ctrl' */,
    typeHIPoint = 0x68697074 /* 'hipt' */,
    typeQDPoint = 0x51447074 /* 'QDpt' */,
    typeQDRectangle = 0x71647274 /* 'qdrt' */,
    typeMouseButton = 0x6D62746E /* 'mbtn' */,
    typeMouseWheelAxis = 0x6D776178 /* 'mwax' */,
    typeUInt32 = 0x6D61676E /* 'magn' */,
    typeSInt32 = 0x6C6F6E67 /* 'long' */,
    typeFloat = 0x73696E67 /* 'sing' */,
    typeChar = 0x54455854 /* 'TEXT' */,
    typeCGContextRef = 0x636E7478 /* 'cntx' */
};

enum
{
    kEventMouseButtonPrimary = 1,
    kEventMouseButtonSecondary = 2,
    kEventMouseButtonTertiary = 3
};

enum
{
    kEventMouseWheelAxisX = 0,
    kEventMouseWheelAxisY = 1
};

// Modifier bits of kEventParamKeyModifiers.
enum
{
    cmdKey = 1 << 8,
    shiftKey = 1 << 9,
    alphaLock = 1 << 10,
    optionKey = 1 << 11,
    controlKey = 1 << 12
};

enum
{
    kEventAttributeNone = 0,
    kEventAttributeUserEvent = 1
};

enum
{
    kEventPriorityLow = 0,
    kEventPriorityStandard = 1,
    kEventPriorityHigh = 2
};

// Mac virtual key codes of the keys without a character that text fields read.
enum
{
    kVK_Return = 0x24,
    kVK_Tab = 0x30,
    kVK_Delete = 0x33,
    kVK_Escape = 0x35,
    kVK_ANSI_KeypadEnter = 0x4C,
    kVK_ForwardDelete = 0x75,
    kVK_LeftArrow = 0x7B,
    kVK_RightArrow = 0x7C,
    kVK_DownArrow = 0x7D,
    kVK_UpArrow = 0x7E
};

// An event (one reference) of a class and kind at time `when` (0: now).
CF_EXPORT OSStatus CreateEvent(CFAllocatorRef allocator, UInt32 eventClass, UInt32 kind,
                               EventTime when, EventAttributes flags, EventRef* outEvent);
CF_EXPORT EventRef RetainEvent(EventRef event);
CF_EXPORT void ReleaseEvent(EventRef event);
CF_EXPORT UInt32 GetEventClass(EventRef event);
CF_EXPORT UInt32 GetEventKind(EventRef event);
CF_EXPORT EventTime GetEventTime(EventRef event);
// Parameters are copied byte for byte (at most 1024 bytes each).
CF_EXPORT OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type,
                                     UInt32 size, const void* data);
// Copies at most bufferSize bytes; eventParameterNotFoundErr when absent, paramErr when the
// stored type differs from desiredType (no type conversions are made).
CF_EXPORT OSStatus GetEventParameter(EventRef event, EventParamName name,
                                     EventParamType desiredType, EventParamType* outActualType,
                                     UInt32 bufferSize, UInt32* outActualSize, void* outData);

CF_EXPORT EventTargetRef GetWindowEventTarget(WindowRef window);
CF_EXPORT EventTargetRef GetControlEventTarget(ControlRef control);
CF_EXPORT EventTargetRef GetApplicationEventTarget(void);
// The dispatcher sends window events to the window named by kEventParamDirectObject (or
// kEventParamWindowRef), else to the application.
CF_EXPORT EventTargetRef GetEventDispatcherTarget(void);

// Installs handler for the listed event types on target; the newest handler is called first.
CF_EXPORT OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler,
                                       UInt32 numTypes, const EventTypeSpec* list, void* userData,
                                       EventHandlerRef* outRef);
CF_EXPORT OSStatus AddEventTypesToHandler(EventHandlerRef handlerRef, UInt32 numTypes,
                                          const EventTypeSpec* list);
CF_EXPORT OSStatus RemoveEventHandler(EventHandlerRef handlerRef);
// Sends the event along the target's chain; eventNotHandledErr when nobody took it.
CF_EXPORT OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
// Inside a handler: offers the event to the rest of the chain.
CF_EXPORT OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);

// The main event queue (thread-safe): events posted here wait until taken.
CF_EXPORT EventQueueRef GetMainEventQueue(void);
CF_EXPORT EventQueueRef GetCurrentEventQueue(void);
CF_EXPORT OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority priority);
// The first queued event of one of the listed types, retained (release it), left in the queue;
// null when none. timeout is ignored: the call never waits.
CF_EXPORT EventRef AcquireFirstMatchingEventInQueue(EventQueueRef queue, UInt32 numTypes,
                                                    const EventTypeSpec* list, UInt32 options);
CF_EXPORT OSStatus RemoveEventFromQueue(EventQueueRef queue, EventRef event);
CF_EXPORT UInt32 GetNumEventsInQueue(EventQueueRef queue);
CF_EXPORT OSStatus FlushEventQueue(EventQueueRef queue);

// ---- Popup menus ----------------------------------------------------------------------------
typedef struct OpaqueMenuRef* MenuRef;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef UInt32 MenuCommand;

enum
{
    kMenuItemAttrDisabled = 1u << 0,
    kMenuItemAttrSeparator = 1u << 6
};

CF_EXPORT OSStatus CreateNewMenu(MenuID menuID, MenuAttributes attributes, MenuRef* outMenu);
CF_EXPORT OSStatus ReleaseMenu(MenuRef menu);
CF_EXPORT void DisposeMenu(MenuRef menu);
CF_EXPORT MenuID GetMenuID(MenuRef menu);
// Appends an item (a separator with kMenuItemAttrSeparator); *outItem is its index, from 1.
CF_EXPORT OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text,
                                                  MenuItemAttributes attributes,
                                                  MenuCommand command, MenuItemIndex* outItem);
CF_EXPORT UInt16 CountMenuItems(MenuRef menu);
CF_EXPORT void EnableMenuItem(MenuRef menu, MenuItemIndex item);
CF_EXPORT void DisableMenuItem(MenuRef menu, MenuItemIndex item);
CF_EXPORT void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
// Pops the menu up with its top-left at (left, top), screen coordinates, item popUpItem under
// the pointer. Returns (menu ID << 16) | chosen item (from 1), or 0 when nothing was chosen
// (disabled items and separators cannot be chosen).
CF_EXPORT SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

// ---- Extensions of this platform (not Apple API) --------------------------------------------
// The window's content surface (ARGB32, content size), owned by the window; null for an invalid
// window. Valid until the window is resized or disposed.
CF_EXPORT cairo_surface_t* PlatformWindowSurface(WindowRef window);
// Sets the pointer (screen coordinates), the pressed buttons (GetCurrentEventButtonState bits)
// and the key modifiers, as a mouse event would.
CF_EXPORT void PlatformSetMouseState(double x, double y, UInt32 buttons, UInt32 modifiers);
// Number of windows alive (for leak checks).
CF_EXPORT UInt32 PlatformWindowCount(void);
// The number of HIViewSetNeedsDisplay(true) calls on the control so far.
CF_EXPORT UInt32 PlatformControlNeedsDisplayCount(ControlRef control);

CF_EXTERN_C_END

#ifdef __cplusplus
#include <functional>
#include <string>
#include <vector>

// One popped-up menu as recorded.
struct PlatformMenuItem
{
    std::string text;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
};
struct PlatformMenu
{
    MenuID menuID = 0;
    std::vector<PlatformMenuItem> items;
    short top = 0;
    short left = 0;
    short popUpItem = 0;
    // The item chosen (from 1), 0 for none.
    int answer = 0;
};

// Chooses an item of a popped-up menu: an index from 1, or 0 for none. An answer naming a
// separator, a disabled item or no item at all counts as none. An empty responder restores
// the default (nothing chosen).
using PlatformMenuResponder = std::function<int(const PlatformMenu& menu)>;
__attribute__((visibility("default"))) void
PlatformSetMenuResponder(PlatformMenuResponder responder);
// Every popped-up menu so far, oldest first.
__attribute__((visibility("default"))) std::vector<PlatformMenu> PlatformMenus();
__attribute__((visibility("default"))) void PlatformClearMenus();
#endif
