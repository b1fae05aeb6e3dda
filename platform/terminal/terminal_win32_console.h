// The console's control events as hoverlink takes them, from the console it
// writes to. Its own Ctrl+C and Ctrl+Break are for the program that owns the
// console; its closing ends this one as the close command does, on the
// program's thread, which puts the line's settings back. Windows runs the
// handler on a thread of its own and ends the program once it returns, so it
// waits for the end, up to the 5 s or so Windows allows. Other events are
// left to the next handler.
#pragma once
#include <windows.h>

BOOL WINAPI ConsoleControl(DWORD event);
