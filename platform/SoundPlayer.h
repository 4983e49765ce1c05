#pragma once
// Playing a sound file without waiting for it, through the desktop's event-sound service
// (libcanberra). Where no sound service or device exists the request is logged and dropped: a
// missing loudspeaker is no error of the caller's.
//
// Threads: any; calls are serialised.

#include <QString>
#include <memory>
#include <mutex>

namespace tv {

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // False when `path` names no readable file; otherwise the sound starts (or, without a sound
    // service, is skipped) and the call returns at once.
    bool Play(const QString& path);

private:
    struct Context;
    std::mutex m_mutex;
    std::unique_ptr<Context> m_context;
};

SoundPlayer& soundPlayer();

} // namespace tv
