// The address book's reader on hostile and large input: a line without ":" followed by folded
// continuation lines (4 MB and 16 MB: once a rescan of the whole line per continuation), an
// ordinary book of 10,000 cards in one file, and the copy of a folder of 10,000 card files into the
// contact list.

#include "contacts/AddressBookReader.h"
#include "contacts/ContactStore.h"
#include "contacts/VCardReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray foldedWithoutColon(qsizetype bytes)
{
    QByteArray card = "BEGIN:VCARD\nFN:Folded\nTEL;CELL:0151\nNO-COLON-HERE";
    const QByteArray fold = "\n continued line of a card without its colon";
    card.reserve(bytes + 64);
    while (card.size() < bytes)
        card += fold;
    return card + "\nEND:VCARD\n";
}

QByteArray card(int i)
{
    return "BEGIN:VCARD\nVERSION:3.0\nFN:Contact " + QByteArray::number(i) + "\nORG:Company\nTEL;TYPE=CELL:+49151" +
           QByteArray::number(10000000 + i) + "\nTEL;TYPE=HOME:030" + QByteArray::number(i) + "\nEND:VCARD\n";
}

void BM_FoldedLineWithoutColon(benchmark::State& state)
{
    const QByteArray bytes = foldedWithoutColon(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        const tv::VCardResult r = tv::VCardReader::Read(bytes);
        benchmark::DoNotOptimize(r.cards.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_FoldedLineWithoutColon)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TenThousandCardsInOneFile(benchmark::State& state)
{
    QByteArray bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += card(i);
    for (auto _ : state) {
        const tv::VCardResult r = tv::VCardReader::Read(bytes);
        benchmark::DoNotOptimize(r.cards.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_TenThousandCardsInOneFile)->Unit(benchmark::kMillisecond);

void BM_FolderOfTenThousandCardFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10000; ++i) {
        QFile f(dir.filePath(u"c%1.vcf"_s.arg(i, 5, 10, QChar(u'0'))));
        f.open(QIODevice::WriteOnly);
        f.write(card(i));
    }
    for (auto _ : state) {
        tv::ContactStore contacts;
        const tv::AddressBookCounts counts = tv::CopyAddressBook(dir.path(), contacts, {}, [] { return true; });
        benchmark::DoNotOptimize(counts.cards);
        if (counts.cards != 10000) state.SkipWithError("not every card was applied");
    }
}
BENCHMARK(BM_FolderOfTenThousandCardFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
