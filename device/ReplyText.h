#pragma once
// Reply texts of the phone and the small text formats that travel inside command arguments.
//
// A reply is a status followed by tab-separated fields:
//   "OK" \t field1 \t field2 ...          success (only the first two characters are looked at)
//   anything else \t error text ...       error reply
// A batched reply joins several complete replies with "\t@$@$@".
// Dates travel as 14 digits "yyyyMMddhhmmss" in local time; an unknown part is written as -1.

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tv {

inline constexpr QStringView kBatchSeparator = u"\t@$@$@";

// True when the first two characters are exactly "OK" ("OKAY" succeeds, "ok" does not).
bool IsSuccessReply(QStringView reply);

// The text between the n-th tab and the next one (or the end); n = 0 is the text before the first
// tab; fewer than n tabs give an empty field.
QString FieldOf(QStringView text, int n);

// Error rule (A): the text after the first tab; empty without a tab.
QString ErrorText(QStringView reply);
// Error rule (C): the reply from its fifth character on.
QString ErrorTextFromFifth(QStringView reply);

// Where the batch separator first comes at or after `from`; -1 when it does not.
qsizetype FindBatchSeparator(QStringView reply, qsizetype from = 0);
// Cuts a batched reply into its records, in order. A reply without the separator gives itself.
QStringList SplitBatchRecords(QStringView reply);

// The decimal value of a text the way the phone's numbers have always been read: leading white
// space, an optional sign, then digits up to the first non-digit; no digits give 0. Saturates
// instead of overflowing.
int DecimalValue(QStringView text);

// Tabs end a field on the wire, so a tab inside a free text would shift every field after it.
QString WireField(const QString& text);

// A date as it travels: each part may be unknown (-1).
struct WireDate {
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;

    static WireDate FromDateTime(const QDateTime& local);
    // "%04i%02i%02i%02i%02i%02i"
    QString ToText() const;
    // Cut at fixed positions 0-3, 4-5, 6-7, 8-9, 10-11, 12-13, each read with DecimalValue.
    static WireDate Parse(QStringView text);
    // The local date and time, when the parts make one.
    bool IsValid() const;
    QDateTime ToDateTime() const;
    bool operator==(const WireDate&) const = default;
};

// A contact number may carry the contact's kind as "[X" after the digits; a "[" in front of
// everything belongs to the number.
struct KindSplit {
    QString number;
    QChar kind; // null when the number has no kind letter
};
KindSplit SplitKindSuffix(const QString& number);

// The fields of one message record: OK \t entry id \t numbers \t body \t date \t read flag
// The texts of this and the contact record come out record-safe (core/RecordText.h).
struct MessageFields {
    QString entryId;
    QString numbers; // several numbers separated by CR (U+000D)
    QString body;
    QString dateText; // the date field as sent, kept only when it makes no valid date (for reports)
    WireDate date;
    bool dateValid = false;
    int readFlag = 0;
};
MessageFields ParseMessageReply(QStringView reply);

// The fields of one contact record: OK \t name \t number[kind \t picture \t company \t category
struct ContactFields {
    QString name;
    QString number;
    QChar kind;
    QString picture;
    QString company;
    QString category;
};
ContactFields ParseContactReply(QStringView reply);

} // namespace tv
