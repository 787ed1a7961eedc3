// A large photo opened in two stages, so that its first frame does not wait for all of its
// pixels: a reduced copy for it comes at once from the JPEG's scaled decode, the picture's own
// pixels on a thread of their own meanwhile, and the copy can go before the last of them come,
// so as never to be held beside them all. One picture loads at a time.
#pragma once

#include <string>

#include "picture/picture_file.h"
#include "picture/picture_render.h"

namespace picture {

// JPEGs of fewer pixels are read whole at once: their whole decode is already quick.
inline constexpr std::int64_t kLeastPixelsLoadedLater = 4'000'000;
// The window scale the first view's copy is chosen for (the window's own unless --scale says
// otherwise: at other scales the first view reduces that copy further, or waits).
inline constexpr int kUsualWindowScale = 2;

// Reads the picture at path as LoadPicture does (the same reasons; a file that fails its scaled
// decode fails here, before anything is kept), with levels made anew for it. A large JPEG then
// has its facts, a buffer for its pixels being filled, and in levels the reduced copy that its
// first view at kUsualWindowScale reads (fitted, or through the plane of the rectangle
// remembered beside it); AwaitPixels waits for the rest.
bool StartLoadingPicture(const std::string& path, Picture& picture, PictureLevels& levels,
                         std::string& reason);

// Returns once every pixel of picture is in: at once unless it is the one loading. Should its
// pixels fail to come after all (the file cut short meanwhile), they are left grey and a line
// on the standard error says so.
void AwaitPixels(const Picture& picture);

// True while picture's pixels are being filled (from StartLoadingPicture until AwaitPixels or
// StopLoadingPicture).
bool PixelsComing(const Picture& picture);
// True unless picture's pixels are coming and fewer than 7/8 of its rows are in: from then on
// a copy its first view read need not be held beside them (LetGoOfUnreadCopies).
bool PixelsNearlyIn(const Picture& picture);
// hook is called on the loading thread when a picture's pixels are nearly in, so that the
// thread that owns its levels can be woken to let go of the copies; null: none.
void SetPixelsNearlyInHook(void (*hook)());

// Stops the load of picture's pixels if it is going on, leaving them as they are: for a picture
// about to go or to be read anew.
void StopLoadingPicture(const Picture& picture);

}  // namespace picture
