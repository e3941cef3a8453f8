#pragma once

namespace korvant {

// From the first call on, libcurl (and the SSH library, which it hands its memory functions) takes
// its memory through functions that wipe every block before it goes back to the heap: their copies
// of the user's password ("user:password", the login packet) do not outlive the session that used
// them. Called before any other libcurl call; later calls do nothing.
void UseWipingAllocatorForLibcurl();

}  // namespace korvant
