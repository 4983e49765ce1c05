#pragma once
// Event sounds through the desktop's sound service (libcanberra, which speaks to PulseAudio,
// PipeWire or ALSA). Playing never blocks the caller. A file that cannot be played fails once
// loudly and quietly after that, so a broken setting does not report itself for every message.
// Without any sound device ALSA's complaints go into that reason instead of onto stderr.

#include <QSet>
#include <QString>
#include <memory>
#include <mutex>

namespace tv {

class SoundPlayer {
public:
    enum class Result { Played, Failed, FailedBefore };

    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Plays `path`; an empty path plays the desktop's sound for a new message. `error` receives the
    // reason when the result is Failed.
    Result Play(const QString& path, QString* error = nullptr);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    std::mutex m_lock;
    QSet<QString> m_failed;
    std::uint32_t m_nextId = 1;
};

// The process's player.
SoundPlayer& soundPlayer();

} // namespace tv
