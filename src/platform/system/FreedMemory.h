#pragma once
// Memory freed by the program goes back to the system. The allocator keeps
// what a big piece of work freed for the next one, so a folder of many
// thousand rows, listed and closed, would otherwise stay in the program's
// size for the rest of its run.
namespace platform {

// Gives back the free memory the allocator holds; a few milliseconds after
// a big release, so it is called off the window's thread.
void giveBackFreedMemory();

}  // namespace platform
