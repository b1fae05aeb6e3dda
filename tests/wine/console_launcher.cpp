// Starts a program the way a console shell starts a GUI program: with no
// standard handles of its own, beside the launcher's console. Given
// "detached" first, the launcher gives its console up before, so the program
// starts as from Explorer, with no console anywhere to attach to. The
// arguments after PROGRAM are passed on.
//   console_launcher console|detached PROGRAM [ARGUMENT...]
#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (std::strcmp(argv[1], "detached") == 0) FreeConsole();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and all three of them null
  PROCESS_INFORMATION started{};
  std::string command = std::string("\"") + argv[2] + "\"";
  for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
  if (!CreateProcessA(argv[2], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return 3;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}
