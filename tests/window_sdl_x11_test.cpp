// What the X events tell of the pointer: made-up events in, whether the
// position SDL took from them can be believed out. On Xwayland an enter can
// be stale; only a motion, the window's own or XInput's on the root window,
// says where the pointer really is.
#include <gtest/gtest.h>

#include "platform/window/window_sdl_x11.h"

#include <X11/extensions/XInput2.h>

#include <string>
#include <vector>

namespace {

constexpr ::Window WINDOW = 0x400001;
constexpr int XI_OPCODE = 131;
constexpr int OTHER_OPCODE = 140;  // another extension's generic events

XEvent Crossing(int type, int detail) {
  XEvent event{};
  event.xcrossing.type = type;
  event.xcrossing.window = WINDOW;
  event.xcrossing.detail = detail;
  return event;
}

XEvent Generic(int extension, int evtype) {
  XEvent event{};
  event.xcookie.type = GenericEvent;
  event.xcookie.extension = extension;
  event.xcookie.evtype = evtype;
  return event;
}

XEvent Motion() {
  XEvent event{};
  event.xmotion.type = MotionNotify;
  event.xmotion.window = WINDOW;
  return event;
}

struct Step {
  const char* what;
  XEvent event;
  bool known_after;  // whether the pointer's place can be believed then
};

void Walk(XScreen& x, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    ReadXPointerEvent(x, step.event);
    EXPECT_EQ(x.pointer_known, step.known_after) << step.what;
  }
}

TEST(XPointer, OnXwaylandAnEnterFromTheRootIsBelievedOnlyAfterAMotion) {
  XScreen x;
  x.window = WINDOW;
  x.enters_can_be_stale = true;
  x.input_opcode = XI_OPCODE;
  x.pointer_known = false;  // a new window: its first enter is yet to come
  Walk(x, {
              {"the first enter", Crossing(EnterNotify, NotifyNonlinear), false},
              {"a raw key press", Generic(XI_OPCODE, XI_RawKeyPress), false},
              {"another extension's event", Generic(OTHER_OPCODE, XI_Motion), false},
              {"XInput's motion on the root window", Generic(XI_OPCODE, XI_Motion), true},
              {"a leave to the root window", Crossing(LeaveNotify, NotifyAncestor), true},
              {"the enter back from it", Crossing(EnterNotify, NotifyNonlinear), false},
              {"a motion over the window", Motion(), true},
              {"a leave to another X window", Crossing(LeaveNotify, NotifyNonlinear), true},
              {"the enter back from that one", Crossing(EnterNotify, NotifyNonlinear), true},
          });
}

TEST(XPointer, OnPlainXEveryEnterIsBelieved) {
  XScreen x;
  x.window = WINDOW;
  x.input_opcode = XI_OPCODE;
  Walk(x, {
              {"a leave to the root window", Crossing(LeaveNotify, NotifyAncestor), true},
              {"the enter back from it", Crossing(EnterNotify, NotifyNonlinear), true},
              {"a raw key press", Generic(XI_OPCODE, XI_RawKeyPress), true},
          });
}

}  // namespace
