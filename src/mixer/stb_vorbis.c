/* The one translation unit that compiles stb_vorbis's decoder. */
#include <stb_vorbis.h>

/* The Ogg reader gives the decoder a memory block with this much room for its own record. */
_Static_assert(sizeof(stb_vorbis) <= 16 * 1024, "stb_vorbis's record outgrew the room ogg_reader.cpp keeps for it");
