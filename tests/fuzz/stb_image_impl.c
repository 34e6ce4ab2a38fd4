/* The image decoder compiled into the fuzz targets, so the fuzzer sees its
   branches and the sanitizers check its memory; the client links libstb. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
