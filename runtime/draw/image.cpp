// Image fields and the image cache.
//
// First form: there are no fields and no image cache yet. Nothing is loaded,
// drawn or freed.
#include "runtime/draw/draw.h"

HPALETTE palette_in_use = nullptr;

// Nothing is loaded until image fields exist.
i16 img_LoadFieldImage(const char*, i16) { return 0; }

// Nothing is drawn until image fields exist.
i16 img_DrawImageField(const char*, u8, i16) { return 0; }

// There is no current field yet: the default colour code 0.
i16 img_GetFieldColour() { return 0; }

// No slot holds an image yet.
void img_FreeImageByName(const char*, i16) {}

// No image is cached and no plug-in is loaded yet.
void img_FreeAllImages() {}
