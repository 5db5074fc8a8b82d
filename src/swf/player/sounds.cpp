#include "swf/player/sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "swf/player/stage.h"

namespace swf::player {

uint64_t StageSounds::sound_tag(const format::Movie& movie, uint16_t id) {
    return (uint64_t(reinterpret_cast<uintptr_t>(&movie)) << 16) | id;
}

std::shared_ptr<const sound::Pcm> StageSounds::pcm(const format::Movie& movie, uint16_t id) {
    uint64_t tag = sound_tag(movie, id);
    if (auto it = decoded_.find(tag); it != decoded_.end()) return it->second;
    auto s = movie.sounds.find(id);
    std::shared_ptr<sound::Pcm> out;
    if (s != movie.sounds.end()) {
        out = std::make_shared<sound::Pcm>();
        if (!sound::decode_sound(s->second, *out) || out->samples.empty()) out.reset();
    }
    decoded_[tag] = out;
    return out;
}

uint32_t StageSounds::add_loaded(std::shared_ptr<const sound::Pcm> pcm) {
    uint32_t id = uint32_t(loaded_.size() + 1);
    loaded_[id] = std::move(pcm);
    return id;
}

uint32_t StageSounds::start_loaded(uint32_t id, const format::SoundStyle& style, uint64_t owner) {
    auto it = loaded_.find(id);
    if (it == loaded_.end()) return 0;
    return start_pcm(it->second, (uint64_t(1) << 63) | id, style, owner);
}

uint32_t StageSounds::start(const format::Movie& movie, uint16_t id, const format::SoundStyle& style,
                            uint64_t owner) {
    const uint64_t tag = sound_tag(movie, id);
    if (style.stop) {
        mixer_.stop_tag(tag);
        return 0;
    }
    if (style.no_multiple && mixer_.playing_tag(tag)) return 0;
    return start_pcm(pcm(movie, id), tag, style, owner);
}

uint32_t StageSounds::start_pcm(std::shared_ptr<const sound::Pcm> p, uint64_t tag, const format::SoundStyle& style,
                                uint64_t owner) {
    if (!p) return 0;
    sound::VoiceStart v;
    v.pcm = p;
    // In and out points count 44.1 kHz samples whatever the sound's rate.
    auto to_source = [&](uint32_t pos44) { return uint32_t(uint64_t(pos44) * p->rate / sound::kOutputRate); };
    if (style.in_point) v.in_point = to_source(*style.in_point);
    if (style.out_point) v.out_point = to_source(*style.out_point);
    v.loops = std::max<int>(1, style.loops);
    v.envelope = style.envelope;
    v.owner = owner;
    v.tag = tag;
    return mixer_.start(std::move(v));
}

void StageSounds::feed(Stream& s, int frame0) {
    if (frame0 < 0 || frame0 >= int(s.timeline->frames.size())) return;
    const auto& block = s.timeline->frames[size_t(frame0)].stream_block;
    if (block.empty()) return;
    s.last_block = frame0;
    std::vector<int16_t> pcm;
    s.decoder->block(block, pcm);
    if (!s.voice) s.voice = mixer_.start_stream(s.decoder->rate(), s.decoder->channels(), 0, 0);
    if (s.voice) mixer_.feed(s.voice, pcm.data(), pcm.size());
}

// The sound leads: the blocks of the next frames are decoded before their
// frames come, so that the device never waits for the timeline. What the
// device needs comes at once; the rest of _soundbuftime two blocks a frame,
// so that a long lead makes no long frame where a stream starts.
void StageSounds::feed_ahead(Stream& s, int frame0) {
    const int needed = std::max(1, int(std::ceil(kStreamLeadSeconds * s.fps)));
    const int wanted = std::max(needed, int(std::ceil(lead_seconds_ * s.fps)));
    const int last = std::min({frame0 + wanted, std::max(frame0 + needed, s.fed_until + 1),
                               int(s.timeline->frames.size()) - 1});
    for (; s.fed_until <= last; ++s.fed_until) feed(s, s.fed_until);
}

void StageSounds::frame_entered(const Clip& c, int frame0, double fps) {
    if (!c.timeline || !c.timeline->stream) return;
    auto it = streams_.find(c.serial);
    if (it != streams_.end() && it->second.next_frame == frame0 && it->second.timeline == c.timeline) {
        it->second.next_frame = frame0 + 1;
        feed_ahead(it->second, frame0);
        return;
    }
    if (it != streams_.end()) {
        mixer_.stop(it->second.voice);
        streams_.erase(it);
    }
    if (frame0 < 0 || frame0 >= int(c.timeline->frames.size()) ||
        c.timeline->frames[size_t(frame0)].stream_block.empty())
        return;
    const format::StreamHead& head = *c.timeline->stream;
    if (!sound::can_decode(head.stream.codec)) return;
    Stream s;
    s.decoder = std::make_unique<sound::StreamDecoder>(head);
    s.timeline = c.timeline;
    s.start_frame = frame0;
    s.next_frame = frame0 + 1;
    s.fed_until = frame0;
    s.fps = fps;
    feed_ahead(s, frame0);
    if (!s.voice) return;
    s.rate = s.decoder->rate() == 5512 ? 5512.5 : double(s.decoder->rate());
    s.samples_per_frame = fps > 0 ? s.rate / fps : 0;
    streams_.emplace(c.serial, std::move(s));
}

void StageSounds::check_streams(const std::function<const Clip*(uint64_t)>& find) {
    for (auto it = streams_.begin(); it != streams_.end();) {
        const Clip* c = find(it->first);
        // Over once its sound is out and no block lies ahead of the timeline.
        bool over = !mixer_.playing(it->second.voice) ||
                    (mixer_.stream_queued(it->second.voice) == 0 && it->second.last_block < it->second.next_frame);
        if (!c || c->unloading || !c->playing || c->timeline != it->second.timeline || over) {
            mixer_.stop(it->second.voice);
            it = streams_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<int> StageSounds::stream_frame(const Clip& c, int64_t latency) const {
    auto it = streams_.find(c.serial);
    if (it == streams_.end() || it->second.samples_per_frame <= 0) return std::nullopt;
    double played = double(mixer_.stream_played(it->second.voice)) -
                    double(std::max<int64_t>(latency, 0)) * it->second.rate / sound::kOutputRate;
    return it->second.start_frame + int(std::max(0.0, played) / it->second.samples_per_frame);
}

void StageSounds::movie_gone(const format::Movie& movie) {
    for (const auto& [id, sound] : movie.sounds) {
        const uint64_t tag = sound_tag(movie, id);
        mixer_.stop_tag(tag);
        decoded_.erase(tag);
    }
}

std::vector<uint32_t> StageSounds::take_heard_ends() {
    std::vector<uint32_t> out;
    for (const auto& f : mixer_.take_finished(mixer_.mixed() - latency_)) out.push_back(f.id);
    return out;
}

void StageSounds::set_buffer_seconds(int seconds) {
    lead_seconds_ = std::clamp(double(seconds), kStreamLeadSeconds, kMaxStreamLeadSeconds);
}

void StageSounds::stop_all() {
    mixer_.stop_all();
    streams_.clear();
}

}  // namespace swf::player
