// Marks the rarely taken side of a branch so that the compiler keeps the
// branch instead of a conditional move. A conditional move waits for its
// comparison; a well-predicted branch does not, which shortens chains of
// dependent float operations such as the six edge solves of a shape
// restore. The empty statement changes no arithmetic.
#pragma once

#if defined(__GNUC__)
#define TUMBREL_KEEP_BRANCH() __asm__ volatile("")
#else
#define TUMBREL_KEEP_BRANCH() ((void)0)
#endif
