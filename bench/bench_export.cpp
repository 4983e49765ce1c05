// Export of a 100,000-message store to XML against a plain buffered write of the same bytes (the
// goal: at most twice its time), and the import reader's two passes over that file. Memory: the
// export streams (the document never exists whole) and the reader holds one item at a time; the
// counters show how far each raised the process's peak resident size above what the fixture's
// store already held, against the file's size.

#include "core/LinkState.h"
#include "exchange/ExportJob.h"
#include "exchange/XmlImportReader.h"
#include "store/Store.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

using namespace tv;

namespace {

constexpr int kMessages = 100000;

// A size from /proc/self/status in MB ("VmHWM:" the peak resident size since the last reset,
// "VmRSS:" the resident size now), and the reset (Linux: "5" to clear_refs), so that a counter
// shows what one benchmark added on top of the store the fixture holds.
double statusMb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return statusMb("VmRSS:");
}

struct Fixture {
    QTemporaryDir dir;
    QString xmlPath;
    QList<QByteArray> pieces; // the export's bytes, one piece per message (and the head and tail)
    qint64 bytes = 0;

    Fixture()
    {
        Store& s = store();
        s.folders.CreateDefaults();
        std::mt19937 random(7);
        static const QString words[] = {QStringLiteral("hello"),     QStringLiteral("see"),
                                        QStringLiteral("you"),       QStringLiteral("<tomorrow>"),
                                        QStringLiteral("&"),         QStringLiteral("Grüße"),
                                        QStringLiteral("\U0001F600")};
        for (int i = 0; i < kMessages; ++i) {
            MessageRecord m{MessageRecord::NoDate{}};
            m.EntryId = QString::number(900000 + i);
            m.Number = QStringLiteral("+49151") + QString::number(1000000 + int(random() % 5000));
            m.Name = QStringLiteral("Contact ") + QString::number(int(random() % 5000));
            for (int w = 8 + int(random() % 24); w > 0; --w)
                m.Text += words[random() % 7] + QLatin1Char(' ');
            m.DateTime = OleDate::FromValue(45000.0 + i / 1440.0);
            m.Flags = 1;
            m.FolderId = i % 2 ? folder::Inbox : folder::Sent;
            (i % 2 ? s.inbox : s.sent).Append(m);
        }
        xmlPath = dir.filePath(QStringLiteral("export.xml"));
        exportOnce(xmlPath);
        QFile in(xmlPath);
        in.open(QIODevice::ReadOnly);
        const QByteArray all = in.readAll();
        bytes = all.size();
        qsizetype from = 0;
        for (qsizetype at = all.indexOf("</Item>"); at >= 0; at = all.indexOf("</Item>", from)) {
            pieces.append(all.mid(from, at + 7 - from));
            from = at + 7;
        }
        pieces.append(all.mid(from));
    }

    static bool exportOnce(const QString& path)
    {
        ExportJob job(store(), nullptr);
        job.SetTarget(path);
        job.SetHeader({QStringLiteral("Bench"), QStringLiteral("B1"), QStringLiteral("today")});
        if (job.Prepare() != 0) return false;
        linkState().jobState = -1;
        const bool ok = job.Run();
        linkState().jobState = 0;
        return ok;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ExportXml(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("run.xml"));
    const double before = resetPeakRss();
    for (auto _ : state)
        if (!Fixture::exportOnce(path)) state.SkipWithError("export failed");
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["file_MB"] = double(f.bytes) / 1e6;
    state.counters["added_peak_MB"] = statusMb("VmHWM:") - before;
}
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond);

// The same bytes, one write per message, through a buffered file.
void BM_PlainBufferedWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("plain.xml"));
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QByteArray& piece : f.pieces)
            out.write(piece);
        out.close();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_PlainBufferedWrite)->Unit(benchmark::kMillisecond);

void BM_ImportParse(benchmark::State& state)
{
    Fixture& f = fixture();
    long long items = 0;
    const double before = resetPeakRss();
    for (auto _ : state) {
        QFile in(f.xmlPath);
        in.open(QIODevice::ReadOnly);
        XmlImportReader head(&in);
        ImportHead h;
        if (!head.ReadHead(&h)) state.SkipWithError("head failed");
        QFile again(f.xmlPath);
        again.open(QIODevice::ReadOnly);
        XmlImportReader reader(&again);
        ImportItem item;
        items = 0;
        while (reader.NextItem(h.itemsElement, &item) == 1)
            ++items;
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["items"] = double(items);
    state.counters["added_peak_MB"] = statusMb("VmHWM:") - before;
}
BENCHMARK(BM_ImportParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
