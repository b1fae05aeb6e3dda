// The questions the program answers on its command line without opening a
// window: --list, --help and --version. Any other argument is ignored, and
// with none the program starts as it always has.
#pragma once

// Answers a question asked in argv[1], on standard output; true when it
// did, and the program then ends with status 0.
bool AnswerCommandLine(int argc, const char* const* argv);
