/*
 * Builds the texts the rules dialog shows for a rule, and merges picked recipients into a
 * comma-separated field. Labels come from the language file through GetText, and ControlText falls
 * back to built-in English wording where the language file gives nothing. MergeRecipientEntries
 * compares normalised numbers, so the same number written in two ways is added only once.
 */
#include "ui/rules/RuleTexts.h"

#include "contacts/Recipients.h"
#include "core/Language.h"
#include "core/NumberMatch.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tv {

QString ControlText(int textId, const QString& english)
{
    // In English the built-in wording is used directly; otherwise the language text is trimmed,
    // and a blank result falls back to the English wording.
    if (language().IsEnglish()) return english;
    const QString text = GetText(textId).trimmed();
    return text.isEmpty() ? english : text;
}

QString RuleIdentity(const Rule& rule)
{
    // Fallback order: name, then the From numbers, then the language file's text.
    if (!rule.name.isEmpty()) return rule.name;
    if (!rule.fromNumbers.isEmpty()) return rule.fromNumbers;
    return GetText(152);
}

QString RuleActionsText(const Rule& rule)
{
    QStringList parts;
    // Parts follow this fixed order regardless of the order the flags were set in; a rule with no
    // action flags gives an empty string.
    if (rule.Has(ruleflag::Forward)) parts << GetText(148) + u':' + rule.forwardTo;
    if (rule.Has(ruleflag::Launch)) parts << GetText(150) + u':' + rule.program;
    if (rule.Has(ruleflag::Reply)) parts << GetText(149);
    if (rule.Has(ruleflag::Mail)) parts << GetText(151) + u':' + rule.mailTo;
    if (rule.Has(ruleflag::Sound)) parts << GetText(153) + u':' + rule.soundFile;
    if (rule.Has(ruleflag::FullScreen)) parts << GetText(154);
    if (rule.Has(ruleflag::MoveToFolder)) parts << GetText(328);
    return parts.join(u';');
}

QString MergeRecipientEntries(const QString& field, const QStringList& entries)
{
    // The numbers already in the field are collected first, so entries naming them are skipped.
    // For example, a field naming number A merged with entries for A and B gets only B appended.
    QString text = field.trimmed();
    QStringList present;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts))
        present << NormaliseNumber(SplitRecipientEntry(piece).number);
    for (const QString& entry : entries) {
        const QString number = NormaliseNumber(SplitRecipientEntry(entry).number);
        // An entry whose number normalises to empty is never treated as a duplicate and is always
        // appended.
        if (!number.isEmpty() && present.contains(number)) continue;
        // Recording each added number means two picked entries with the same number add only the
        // first.
        present << number;
        // A comma goes in only when the text has something in it and does not already end in one,
        // so an empty field gets no leading comma.
        if (!text.isEmpty() && !text.endsWith(u',')) text += u',';
        text += entry;
    }
    return text;
}

} // namespace tv
