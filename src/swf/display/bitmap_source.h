// Pixels a script keeps changing (a BitmapData attached to a clip): the
// script engine owns them, the stage shows them. A snapshot shows what they
// hold when it is taken.
#pragma once

#include <memory>

#include "swf/format/bitmap.h"

namespace swf::display {

class BitmapSource {
public:
    virtual ~BitmapSource() = default;
    // Null when there is nothing to show (the pixels were disposed of).
    virtual std::shared_ptr<const format::Bitmap> picture() const = 0;
};

}  // namespace swf::display
