// libFuzzer target: any bytes are loaded as a movie, a few frames are
// stepped and drawn, and the mouse is moved over the stage and pressed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto player = swf::Player::load(std::vector<uint8_t>(data, data + size), error);
    if (!player) return 0;
    std::vector<uint32_t> pixels(64 * 48);
    for (int frame = 0; frame < 4; ++frame) {
        player->render(pixels.data(), 64, 48, 64 * 4, frame % 2 ? swf::Quality::High : swf::Quality::Low);
        player->mouse_move(8 * frame + 4, 6 * frame + 3);
        if (frame == 1) player->mouse_down();
        if (frame == 2) player->mouse_up();
        player->advance();
    }
    player->take_url_requests();
    player->take_trace_output();
    return 0;
}
