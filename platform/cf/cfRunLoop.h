// Run-loop internals shared with the Carbon event loop.
#pragma once

#include <CoreFoundation/CFRunLoop.h>

namespace cf::runloop
{

// Runs the current thread's loop; waitWhenEmpty keeps a real-clock run waiting even when the loop
// has nothing registered (Carbon's event loops always wait for events).
CFRunLoopRunResult run(CFTimeInterval seconds, bool returnAfterSourceHandled, bool waitWhenEmpty);

} // namespace cf::runloop
