// Carbon standard alerts.
//
// On this platform an alert never blocks and never shows a window: it is recorded, printed as one
// line to stderr, and answered at once by the test responder (Platform/PlatformTest.h) when one is
// set and the call is on the main thread, otherwise by its default answer: Cancel when it has a
// Cancel button, else OK.
#pragma once

#include <MacTypes.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef SInt16 AlertType;
    enum
    {
        kAlertStopAlert = 0,
        kAlertNoteAlert = 1,
        kAlertCautionAlert = 2,
        kAlertPlainAlert = 3
    };

    typedef SInt16 DialogItemIndex;
    enum
    {
        kAlertStdAlertOKButton = 1,
        kAlertStdAlertCancelButton = 2,
        kAlertStdAlertOtherButton = 3,
        kAlertStdAlertHelpButton = 4
    };

    // Button texts: a Pascal string, NULL for no such button (the OK button always exists), or one
    // of these markers (cast to ConstStringPtr) for the default title.
    enum
    {
        kAlertDefaultOKText = -1,
        kAlertDefaultCancelText = -1,
        kAlertDefaultOtherText = -1
    };

    typedef UInt16 WindowPositionMethod;
    enum
    {
        kWindowDefaultPosition = 0,
        kWindowCenterMainScreen = 1,
        kWindowAlertPositionMainScreen = 2,
        kWindowStaggerMainScreen = 3,
        kWindowCenterParentWindow = 4,
        kWindowAlertPositionParentWindow = 5,
        kWindowStaggerParentWindow = 6,
        kWindowCenterParentWindowScreen = 7,
        kWindowAlertPositionParentWindowScreen = 8,
        kWindowStaggerParentWindowScreen = 9
    };

    typedef struct OpaqueModalFilterUPP* ModalFilterUPP;

    typedef struct AlertStdAlertParamRec
    {
        Boolean movable;
        Boolean helpButton;
        ModalFilterUPP filterProc;  // ignored
        ConstStringPtr defaultText; // the OK button
        ConstStringPtr cancelText;
        ConstStringPtr otherText;
        SInt16 defaultButton; // kAlertStdAlertOKButton, ...
        SInt16 cancelButton;  // 0 for none
        UInt16 position;      // a WindowPositionMethod
    } AlertStdAlertParamRec;
    typedef AlertStdAlertParamRec* AlertStdAlertParamPtr;

    // Shows an alert whose headline is inError and whose message is inExplanation (Pascal strings
    // in Mac Roman; either may be NULL). inAlertParam NULL gives an OK button only. *outItemHit
    // (may be NULL) receives the button: kAlertStdAlertOKButton, ...Cancel..., ...Other... or
    // ...Help.... Returns noErr, or paramErr for an invalid alert type.
    __attribute__((visibility("default"))) OSErr
    StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                  const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit);

#ifdef __cplusplus
}
#endif
