// The show folder's files other than the movie.
#pragma once

#include "swfwriter.h"

#include <string>

namespace mkshow {

// Data.dat: the 24 show settings lines, each ended by CR LF.
std::string dataDat();
// Settings.txt: the notes the settings dialog shows, CR LF lines.
std::string settingsTxt();
// Preview.bmp: a 24-bit 152x112 picture of the show.
swfwriter::Bytes previewBmp();
// Icon.ico: one 32x32 32-bit image with its mask.
swfwriter::Bytes iconIco();

// Writes Movie.swf, Data.dat, Settings.txt, Preview.bmp and Icon.ico into
// dir (created when missing), and the settings dialog's movie to a file.
// Throw std::runtime_error when a file cannot be written.
// musicMp3: the show's music as lame encoded it (none: a show without music).
void writeSampleShow(const std::string& dir, const swfwriter::Bytes& musicMp3 = {});
void writeSettingsBox(const std::string& file);

}  // namespace mkshow
