/*
 * Throws the status up to the test, so nothing after the call runs.
 */
#include "tests/fake_process.h"

#include "platform/process.h"

void EndProcess(int status) { throw ProcessEnded{status}; }
