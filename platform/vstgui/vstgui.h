// The GUI kit: views, containers, the frame, controls, drawing contexts, fonts and timers in
// the style of VSTGUI 3.6, drawn with Cairo and fontconfig on the stand-in platform.
#pragma once

#include "vstguiBase.h"
#include "vstguiGeometry.h"
#include "vstguiColor.h"
#include "vstguiFont.h"
#include "vstguiDrawContext.h"
#include "vstguiDrawLog.h"
#include "vstguiView.h"
#include "vstguiViewContainer.h"
#include "vstguiControl.h"
#include "vstguiFrame.h"
#include "vstguiButtons.h"
#include "vstguiTextControls.h"
#include "vstguiTimer.h"
