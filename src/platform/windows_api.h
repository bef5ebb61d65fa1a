// <windows.h> as every Windows source of the program and its tests includes it: without the min
// and max macros, which would break std::min and std::max, and without the parts of the API that
// the program does not use (WIN32_LEAN_AND_MEAN). Windows only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
