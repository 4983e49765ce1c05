// Writes the notification sound shipped as resources/Media/ding.wav: a short bell-like ding (two
// partials that fade out), 22,050 Hz, 16-bit mono PCM. Plain C++, no libraries.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void put16(std::vector<unsigned char>& out, int v)
{
    // Little-endian: low byte first. A negative sample is written in two's complement, e.g. −2
    // becomes 0xFE, 0xFF.
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

void tag(std::vector<unsigned char>& out, const char* four)
{
    // Exactly four characters are copied, with no terminator.
    out.insert(out.end(), four, four + 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sound OUTPUT.wav\n");
        return 2;
    }
    const int rate = 22050;
    // 22050 · 6 / 10 = 13230 samples.
    const int samples = rate * 6 / 10; // 0.6 s
    const double pi = 3.14159265358979323846;
    std::vector<std::int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The volume rises from 0 to full over the first 4 ms, so the sound does not start with a
        // click.
        const double attack = std::min(1.0, t / 0.004);
        const double tone = 0.6 * std::sin(2 * pi * 1318.5 * t) * std::exp(-t * 7.0) +
                            0.3 * std::sin(2 * pi * 2637.0 * t) * std::exp(-t * 11.0);
        // The peak is at most (0.6 + 0.3) · 26000 = 23400, well inside the 16-bit range.
        pcm[i] = static_cast<std::int16_t>(std::lround(attack * tone * 26000.0));
    }
    std::vector<unsigned char> out;
    tag(out, "RIFF");
    // The RIFF size counts the bytes after this field: 36 of header plus 2 per sample, i.e. 36 +
    // 26460 = 26496.
    put32(out, 36 + samples * 2);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, rate);
    // The byte rate is rate · 2 (two bytes per sample, one channel); then a block align of 2 and
    // 16 bits per sample.
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    tag(out, "data");
    put32(out, samples * 2);
    for (std::int16_t s : pcm)
        put16(out, s);
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose is checked as well, because buffered data may fail to reach the file only when it is
    // closed.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
