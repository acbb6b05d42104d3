#pragma once

#include <QObject>

#include <functional>

// Work that must wait until the window has drawn what is on its way: run once, on the context's thread, after the
// window's next frame was swapped, so what the work adds to the scene is built and drawn in a turn of its own. With no
// window on screen (a test, a minimised window) it runs on the next turn, and it never waits longer than a few frames
// for a frame that does not come. Nothing runs once the context is gone.
namespace AfterFrame {

void run(QObject* context, std::function<void()> work);

} // namespace AfterFrame
