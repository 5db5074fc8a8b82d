// The sample show's pictures: the movies and the pieces the small
// pictures (preview, icon) share with them.
#pragma once

#include "swfwriter.h"

namespace mkshow {

constexpr int kStageWidth = 640, kStageHeight = 480, kFrameRate = 30, kShowFrames = 150;

// The moving bitmap: a 64x64 colour pattern in a soft-edged disc.
swfwriter::Image patternImage();

// Colours of the background gradient, top to bottom.
swfwriter::Color backgroundTop();
swfwriter::Color backgroundMiddle();
swfwriter::Color backgroundBottom();

// Movie.swf: 640x480 at 30 frames a second, looping; with music when
// musicMp3 (lame's frames of sampleMusic()) is not empty, and a chime.
swfwriter::Bytes showMovie(const swfwriter::Bytes& musicMp3 = {});
// settingsbox.swf: the settings dialog's own 320x240 movie.
swfwriter::Bytes settingsBoxMovie();

}  // namespace mkshow
