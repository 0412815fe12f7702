#pragma once
// stb_vorbis's interface alone; its code is compiled once, in stb_vorbis.c.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY
