#pragma once
// BMP files read for the screen: the whole file in one block, converted once into a device
// picture and, for pictures of at most 256 colours, a logical palette.

#include "platform/gdi/DeviceContext.h"

// Reads the BMP file `path` into `bitmap`, a picture compatible with `target`. With a
// `palette`, a file of at most 256 colour entries also replaces the palette held there, and
// the palette held is selected into `target` for the conversion. False when the file cannot
// be read whole, is no BMP, is too short for its header, colour table or pixels, has a header
// version or a form that cannot be shown right, or its picture cannot be made; nothing beyond
// the file's bytes is ever read.
bool LoadDibFile(CDC& target, const char* path, CBitmap& bitmap, CPalette* palette);
