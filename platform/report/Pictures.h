#pragma once
// Pictures that reports print: the bytes of a field holding a PNG, a Windows
// bitmap (BMP) or a JPEG, decoded into a Cairo image.
#include <string_view>

#include <cairo.h>

enum class TPictureFormat { pfUnknown, pfPng, pfBmp, pfJpeg };

// The format the bytes announce in their first bytes.
TPictureFormat PictureFormatOf(std::string_view Bytes);

// A new ARGB image surface, or nullptr when the bytes are no picture of a
// known format, are damaged or describe an image too large to hold. The
// caller destroys the surface.
cairo_surface_t* DecodePicture(std::string_view Bytes);
