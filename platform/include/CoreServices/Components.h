// Component Manager of the stand-in platform: a process-wide registry of components (a
// description and an entry function each) and of their open instances.
//
// Every call to an instance goes through its component's entry function with a selector and a
// typed argument record (see ComponentParameters). Instance handles carry a generation: once an
// instance is closed its handle stays invalid for good, and calls on it return
// badComponentInstance instead of reaching freed memory. The registry is shared by everything
// linked against libplatform.so (the host and every loaded bundle).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

CF_EXTERN_C_BEGIN

// Identifies a kind of component. In a search, zero fields of type, subtype and manufacturer
// match anything, and componentFlagsMask selects the bits of componentFlags that must match.
typedef struct ComponentDescription
{
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
} ComponentDescription;

// Statuses are 32-bit OSStatus values throughout (the badComponent... codes do not fit 16
// bits).

// Opaque handles; never dereferenced. A handle of a closed instance or an unregistered
// component is refused by every call.
typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef OSStatus ComponentResult;

// Status codes of the Component Manager.
enum
{
    invalidComponentID = -3000,
    validInstancesExist = -3001,
    componentNotCaptured = -3002,
    badComponentInstance = (SInt32)0x80008001,
    badComponentSelector = (SInt32)0x80008002,
    // A component may not be closed from inside one of its own calls.
    componentBusyErr = -3010
};

// Selectors every component answers (the Audio Unit selectors are positive).
enum
{
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4
};

// What an entry function receives for one call. `what` is the selector, `params` points at the
// selector's argument record and `paramSize` is sizeof that record, which dispatchers check
// before they read it. `instance` is the instance the call is made on.
typedef struct ComponentParameters
{
    UInt8 flags;
    UInt8 reserved;
    SInt16 what;
    UInt32 paramSize;
    ComponentInstance instance;
    void* params;
} ComponentParameters;

// Argument records of the common selectors.
typedef struct ComponentOpenParams
{
    ComponentInstance self;
} ComponentOpenParams;

typedef struct ComponentCloseParams
{
    ComponentInstance self;
} ComponentCloseParams;

typedef struct ComponentCanDoParams
{
    SInt16 selector;
} ComponentCanDoParams;

// A component's entry function. `storage` is the instance's storage (null until the open
// selector has stored it with SetComponentInstanceStorage).
typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* params, void* storage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

// Registers a component: its description (flags mask ignored), entry function, name (UTF-8,
// copied) and version. Returns the component, or null when desc or entry is null.
Component RegisterComponentEntry(const ComponentDescription* desc, ComponentRoutineUPP entry,
                                 const char* name, UInt32 version);

// Removes a component from the registry. Fails with validInstancesExist while instances of it
// are open, and with invalidComponentID for an unknown handle.
OSStatus UnregisterComponent(Component component);

// The next registered component after `previous` (null: the first) that matches `desc`
// (null: every component); null when there is none. Components are found in registration order.
Component FindNextComponent(Component previous, const ComponentDescription* desc);

// The number of registered components that match `desc` (null: all).
SInt32 CountComponents(const ComponentDescription* desc);

// Copies a component's description into *desc. The name, info and icon handles are not used by
// the stand-ins and must be null.
OSStatus GetComponentInfo(Component component, ComponentDescription* desc, Handle name, Handle info,
                          Handle icon);

// The registered name of a component as a new string the caller releases; null for an
// unknown component.
CFStringRef CopyComponentName(Component component);

// The registered version of a component (0 for an unknown one).
SInt32 GetComponentVersionOfComponent(Component component);

// Opens an instance: sends the open selector to the entry function, which creates its object
// and stores it with SetComponentInstanceStorage. On success *instance is the new handle and
// the result is noErr; otherwise *instance is null and the result is the entry's status.
OSStatus OpenAComponent(Component component, ComponentInstance* instance);

// Like OpenAComponent; returns the instance or null.
ComponentInstance OpenComponent(Component component);

// Closes an instance: waits until calls running on other threads have left it, refuses further
// calls, sends the close selector and invalidates the handle. badComponentInstance for a handle
// that is not open; componentBusyErr when called from inside a call on the same instance.
OSStatus CloseComponent(ComponentInstance instance);

// The instance's storage, set by its entry function during the open selector.
void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
void* GetComponentInstanceStorage(ComponentInstance instance);

// The component an instance was opened from; null for a handle that is not open.
Component GetComponentFromInstance(ComponentInstance instance);

// Sends the version selector to an instance; the entry's answer, or badComponentInstance.
ComponentResult GetComponentVersion(ComponentInstance instance);

// Calls an instance's entry function with a selector and an argument record. This is the one
// path by which every call reaches a component; the typed calls (AudioUnitInitialize, ...) are
// built on it. badComponentInstance for a handle that is not open.
ComponentResult CallComponent(ComponentInstance instance, SInt16 selector, void* params,
                              UInt32 paramSize);

// The number of instances currently open (all components).
UInt32 CountOpenComponentInstances(void);

CF_EXTERN_C_END
