#pragma once
// A small, careful reader of vCard files (versions 2.1, 3.0 and 4.0), for the desktop's address
// book: just what the contact list takes from a card.
//
//   BEGIN:VCARD ... END:VCARD        one card; several per file
//   folded lines                     a line that begins with a space or a tab continues the one
//                                    before it (the first blank is dropped)
//   NAME;PARAM=a,b;PARAM:value       group prefixes ("item1.TEL") are ignored; 2.1 writes bare
//                                    parameters ("TEL;CELL;QUOTED-PRINTABLE:...")
//   ENCODING=QUOTED-PRINTABLE        "=XX" bytes, "=" at a line end joins the next line; CHARSET
//                                    names the bytes' encoding (UTF-8 when absent or unknown)
//   ENCODING=b / BASE64, data: URI   inline picture bytes
//
// What is taken: FN (else N as "given family"), ORG (its first part), CATEGORIES, the first TEL of
// each kind (cell Mobile, home Home, car Car, work Work, main or company Company, anything else
// Other; cell wins over the other types of one TEL), and PHOTO, inline or as a file: URI (never a
// network address). Text values lose their escapes ("\n", "\,", "\;", "\\"), and what a record
// cannot hold becomes U+FFFD (core/RecordText.h).
//
// Bad input gives a skipped card or property and a counted problem, never more: a card is capped at
// kMaxCardBytes of text besides its pictures, a picture at kMaxPictureBytes (a larger one is
// skipped, the card kept).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace tv {

struct VCardContact {
    QString name;
    QString company;
    QString category;
    // By kind slot in the order they are applied: Mobile, Home, Car, Work, Other, Company.
    std::array<QString, 6> numbers;
    QByteArray picture;  // inline picture bytes (JPEG or PNG), or empty
    QString picturePath; // a local picture file named by a file: URI, or empty
};

// The contact kinds of the six number slots, in that order (ContactKind values).
inline constexpr std::array<int, 6> kVCardSlotKinds = {1, 2, 5, 3, 6, 4};

struct VCardResult {
    std::vector<VCardContact> cards;
    int skipped = 0;      // cards or properties that could not be read
    bool stopped = false; // `keepGoing` said no before the end
};

class VCardReader {
public:
    static constexpr qsizetype kMaxCardBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kMaxPictureBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kLinesBetweenStopChecks = 4096;

    // Every card of a file's bytes, in time linear in their size. `keepGoing`, when given, is asked
    // every kLinesBetweenStopChecks lines; when it says no, the cards read so far come back.
    static VCardResult Read(const QByteArray& bytes, const std::function<bool()>& keepGoing = {});
};

// True for the bytes of a JPEG or PNG picture (what the contact pictures may hold).
bool IsPictureData(const QByteArray& bytes);

} // namespace tv
