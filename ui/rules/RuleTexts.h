#pragma once
// The texts the rules list shows for a rule: "Identity" and "Actions".

#include "rules/Rule.h"

#include <QString>

namespace tv {

// The name; else the From numbers; else "Any number".
QString RuleIdentity(const Rule& rule);
// One part per set action, joined by ";": "Forward to:<to>;Launch:<program>;Send Reply;...".
QString RuleActionsText(const Rule& rule);
// A control's text: `english` as the dialog writes it, or in another language the language file's
// text `textId` (the list's name of the same action) when the file has one.
QString ControlText(int textId, const QString& english);
// Appends picked recipient entries to a field's text, skipping numbers it already names.
QString MergeRecipientEntries(const QString& field, const QStringList& entries);

} // namespace tv
