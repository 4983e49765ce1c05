// Runs a fuzz target's body over its seed inputs and over every prefix of each seed (cut inputs
// are where readers most often go wrong). A target reports a broken invariant by aborting, which
// fails this test as it would stop the fuzzer.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const QByteArray& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                           std::size_t(input.size()));
}

} // namespace

TEST(FuzzReplay, SeedsAndTheirPrefixes)
{
    const QDir corpus(QString::fromUtf8(TELLVANE_FUZZ_CORPUS));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seed inputs in " << TELLVANE_FUZZ_CORPUS;
    Replay(QByteArray());
    for (const QString& seed : seeds) {
        QFile file(corpus.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << seed.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(seed.toStdString());
        for (qsizetype length = 0; length <= bytes.size() && length <= 4096; ++length)
            Replay(bytes.first(length));
        Replay(bytes);
    }
}
