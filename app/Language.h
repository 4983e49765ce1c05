#pragma once
// The language layer: every text the program shows is looked up by number, first in the language
// file of the user's language ("<program folder>LANG/<code>.txt"), then in the English string table
// compiled into the program. Texts the language file lacks are collected for translators.

#include <QString>

namespace tv {

// Shorthands for the process-wide language layer; safe from any thread.
QString GetText(int id, bool addColon = false);
QString FormatText1(int id, const QString& arg1);
QString FormatText2(int id, const QString& arg1, const QString& arg2);

} // namespace tv
