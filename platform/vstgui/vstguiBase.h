// Base types of the GUI kit: coordinates, event and drawing enumerations, key codes and the
// reference-counted base object.
#pragma once

#include <cstdint>

// Coordinates are floats in frame pixels, y growing downwards.
typedef float CCoord;

class CFrame;
class CView;
class CDrawContext;

// What a view answers to a mouse press, move or release. A press answered kMouseEventHandled
// captures the mouse: the view receives the moves and the release that follow.
enum CMouseEventResult
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3
};

// Mouse button and modifier bits of an event's button mask.
enum CButton
{
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10
};

// Horizontal alignment of a text in its rectangle.
enum CHoriTxtAlign
{
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2
};

// How a closed shape is drawn.
enum CDrawStyle
{
    kDrawStroked = 0,
    kDrawFilled = 1,
    kDrawFilledAndStroked = 2
};

// Drawing mode of a context: kAntialias smooths the edges of lines and shapes; the others draw
// them aliased. Text is always smoothed.
enum CDrawMode
{
    kCopyMode = 0,
    kOrMode = 1,
    kXorMode = 2,
    kAntialias = 3
};

enum CLineStyle
{
    kLineSolid = 0,
    kLineOnOffDash = 1
};

// Style bits of a font.
enum CTxtFace
{
    kNormalFace = 0,
    kBoldFace = 1 << 0,
    kItalicFace = 1 << 1,
    kUnderlineFace = 1 << 2
};

// Answer of CBaseObject::notify.
enum CMessageResult
{
    kMessageUnknown = 0,
    kMessageNotified = 1
};

// A key event. character is the typed character (0 for a key without one); virt is one of the
// VKEY_ codes for keys without a character; modifier holds MODIFIER_ bits.
struct VstKeyCode
{
    int32_t character;
    unsigned char virt;
    unsigned char modifier;
};

enum VstVirtualKey
{
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE
};

enum VstModifierKey
{
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3
};

// Reference-counted base of every view, font and timer target. A new object holds one
// reference; forget drops one and deletes the object when none is left. Containers take over
// the reference of a view that is added to them.
class CBaseObject
{
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // Takes one more reference.
    void remember() { ++nbReference_; }
    // Drops one reference; deletes the object when it was the last.
    void forget()
    {
        if (nbReference_ > 0 && --nbReference_ == 0)
            delete this;
    }
    // The number of references held.
    int32_t getNbReference() const { return nbReference_; }

    // A message from another object (a timer fires with CVSTGUITimer::kMsgTimer).
    virtual CMessageResult notify(CBaseObject* sender, const char* message)
    {
        (void)sender;
        (void)message;
        return kMessageUnknown;
    }

private:
    int32_t nbReference_ = 1;
};
