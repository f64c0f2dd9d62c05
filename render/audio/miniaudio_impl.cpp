// The audio library's implementation, compiled once for the render library. Only the decoders the
// system plays (WAV, MP3 and FLAC) are built; nothing encodes.
#define MINIAUDIO_IMPLEMENTATION
#define MA_NO_ENCODING
#include <miniaudio.h>
