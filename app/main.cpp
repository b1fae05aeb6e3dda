// hoverlink: the mouse pointer over a square, as High and Low on a serial line.
#include "app/monitor.h"
#include "app/startup.h"

int main() {
  StartUp();
  for (;;) MonitorPass();
}
