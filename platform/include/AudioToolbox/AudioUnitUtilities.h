// Parameter and event listeners of the stand-in platform's audio services.
//
// A listener is created with a callback and a run loop; it registers the parameters (or event
// types) it wants to hear about. Changes announced with AUParameterSet, AUParameterListenerNotify
// or AUEventListenerNotify are queued for every registration that matches, except the sender's,
// and delivered when the listener's run loop runs (a null run loop delivers at once on the
// announcing thread). Value changes still queued for the same parameter are coalesced to the
// latest value; gestures and property changes are delivered one by one, in order. Disposing a
// listener drops what is still queued for it.
#pragma once

#include <AudioUnit/AudioUnit.h>

CF_EXTERN_C_BEGIN

typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

// Registers for every parameter of a unit (mParameterID of a registration).
enum
{
    kAUParameterListener_AnyParameter = 0xFFFFFFFF
};

typedef UInt32 AudioUnitEventType;
enum
{
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3
};

typedef struct AudioUnitEvent
{
    AudioUnitEventType mEventType;
    union
    {
        AudioUnitParameter mParameter; // the value-change and gesture events
        AudioUnitProperty mProperty;   // kAudioUnitEvent_PropertyChange
    } mArgument;
} AudioUnitEvent;

// inObject is the object given when the parameter was registered.
typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject,
                                        const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);

// inParameterValue is the parameter's value for value-change events, 0 otherwise.
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject,
                                    const AudioUnitEvent* inEvent, UInt64 inEventHostTime,
                                    AudioUnitParameterValue inParameterValue);

// Creates a parameter listener. inRunLoopMode may be null (the default mode);
// inNotificationInterval is how long value changes may be held for coalescing, in seconds. The
// listener retains inRunLoop until it is disposed.
OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                          CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener);

// Disposes a parameter or event listener; nothing more is delivered to it. A delivery running on
// another thread is waited for, so the listener's user data may be freed once this returns.
OSStatus AUListenerDispose(AUParameterListenerRef inListener);

// Registers and unregisters a parameter (mParameterID may be
// kAUParameterListener_AnyParameter).
OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter);

// Sets a parameter through the unit (AudioUnitSetParameter) and, when that succeeds, notifies
// every listener of the parameter except the sender: registrations of inSendingListener, or
// without a sending listener the registrations whose object is inSendingObject (when not null).
OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames);

// Notifies the listeners of a parameter (except the sender, as above) that its value changed;
// the value delivered is the unit's current value.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter);

// Creates an event listener. inValueChangeGranularity is accepted and not used.
OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                               CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                               Float32 inValueChangeGranularity, AUEventListenerRef* outListener);

// Registers and unregisters an event type. For kAudioUnitEvent_PropertyChange the listener
// installs a property listener on the unit, so every change the unit announces is delivered.
OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                     const AudioUnitEvent* inEvent);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                        const AudioUnitEvent* inEvent);

// Announces an event (a value change, a begin or end gesture, or a property change) to every
// listener registered for it except the sender.
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent);

// Converts between a parameter's linear value and a 0..1 position for display (the parameter's
// logarithmic or power display flags are honoured).
AudioUnitParameterValue AUParameterValueFromLinear(Float32 inLinearValue,
                                                   const AudioUnitParameter* inParameter);
Float32 AUParameterValueToLinear(AudioUnitParameterValue inParameterValue,
                                 const AudioUnitParameter* inParameter);

CF_EXTERN_C_END
