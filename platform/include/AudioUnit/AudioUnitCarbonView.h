// Carbon views of Audio Units on the stand-in platform: the calls a host makes on an open view
// component ('auvw') to create the view in one of its windows and to hear about the view's edit
// gestures.
//
// Like the AudioUnit... calls, each call packs its arguments into the typed record named after
// it and hands it to the view's entry function through CallComponent; the view's dispatcher
// (AUCarbonViewBase::ComponentEntryDispatch) checks the record's size before it reads it.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>
#include <Carbon/CarbonWindows.h>

CF_EXTERN_C_BEGIN

// An open instance of a view component.
typedef ComponentInstance AudioUnitCarbonView;

#ifndef FLOAT32POINT_DEFINED
#define FLOAT32POINT_DEFINED
typedef struct Float32Point
{
    Float32 x;
    Float32 y;
} Float32Point;
#endif

// Selectors of the view calls.
enum
{
    kAudioUnitCarbonViewRange = 0x0300,
    kAudioUnitCarbonViewCreateSelect = 0x0301,
    kAudioUnitCarbonViewSetEventListenerSelect = 0x0302
};

// What the view tells its event listener: a gesture on a parameter begins or ends.
typedef UInt32 AudioUnitCarbonViewEventID;
enum
{
    kAudioUnitCarbonViewEvent_MouseDownInControl = 0,
    kAudioUnitCarbonViewEvent_MouseUpInControl = 1
};

typedef void (*AudioUnitCarbonViewEventListener)(void* inUserData, AudioUnitCarbonView inView,
                                                 const AudioUnitParameter* inParameter,
                                                 AudioUnitCarbonViewEventID inEvent,
                                                 const void* inEventParam);

typedef struct AudioUnitCarbonViewCreateParams
{
    AudioUnit inAudioUnit;
    WindowRef inWindow;
    ControlRef inParentControl;     // may be null: the window's root control
    const Float32Point* inLocation; // the view's top-left, window coordinates
    const Float32Point* inSize;     // the size the host offers (the view may choose another)
    ControlRef* outControl;         // the view's pane
} AudioUnitCarbonViewCreateParams;

typedef struct AudioUnitCarbonViewSetEventListenerParams
{
    AudioUnitCarbonViewEventListener inCallback;
    void* inUserData;
} AudioUnitCarbonViewSetEventListenerParams;

// Creates the view of inAudioUnit in inWindow: a pane at inLocation inside inParentControl,
// holding the view's controls; *outControl is that pane, whose bounds give the view's size.
// Main thread.
static inline OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit,
                                                 WindowRef inWindow, ControlRef inParentControl,
                                                 const Float32Point* inLocation,
                                                 const Float32Point* inSize, ControlRef* outControl)
{
    AudioUnitCarbonViewCreateParams p = {inAudioUnit, inWindow, inParentControl,
                                         inLocation,  inSize,   outControl};
    return CallComponent(inView, kAudioUnitCarbonViewCreateSelect, &p, (UInt32)sizeof(p));
}

// Sets (null: removes) the listener that hears the view's gestures. Main thread.
static inline OSStatus
AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView inView,
                                    AudioUnitCarbonViewEventListener inCallback, void* inUserData)
{
    AudioUnitCarbonViewSetEventListenerParams p = {inCallback, inUserData};
    return CallComponent(inView, kAudioUnitCarbonViewSetEventListenerSelect, &p, (UInt32)sizeof(p));
}

CF_EXTERN_C_END
