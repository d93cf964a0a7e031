#pragma once
// Threads as the system sees them.

namespace platform {

// Names the calling thread for debuggers and process listings. The system keeps at
// most 15 bytes of it; a longer name is cut there.
void name_current_thread(const char* name);

}  // namespace platform
