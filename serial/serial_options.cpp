// The end of a SerialOptions record.
#include "serial/serial_options.h"

void ReleaseSerialOptions(SerialOptions* options) { delete options; }
