// libFuzzer target: any bytes are loaded as a movie, a few frames are
// stepped and drawn on a small stage, and the mouse and keyboard are used.
// Scripts get a short time and a small memory budget, so that each input
// takes milliseconds and the fuzzer spends its time on new inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    swf::PlayerLimits limits;
    limits.script_seconds = 0.005;
    limits.memory_bytes = 64u << 20;
    auto player = swf::Player::load(std::vector<uint8_t>(data, data + size), error, {}, limits);
    if (!player) return 0;
    constexpr int kWidth = 32, kHeight = 24;
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int frame = 0; frame < 3; ++frame) {
        player->render(pixels.data(), kWidth, kHeight, kWidth * 4, frame % 2 ? swf::Quality::High : swf::Quality::Low);
        player->mouse_move(5 * frame + 4, 4 * frame + 3);
        if (frame == 1) {
            player->mouse_down();
            player->key_down('A', 'a');
        }
        if (frame == 2) {
            player->mouse_up();
            player->key_up('A', 'a');
        }
        player->advance();
    }
    player->take_url_requests();
    player->take_trace_output();
    return 0;
}
