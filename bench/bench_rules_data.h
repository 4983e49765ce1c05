#pragma once
// The rules of the rule benchmarks, as users write them: a few numbers each, a word to look for,
// some for any number; with `withMove` the last one files every message holding "meeting" into
// Drafts. And actions that are counted, not performed (no queue, no sound).

#include "core/Settings.h"
#include "rules/RuleEngine.h"
#include "rules/RuleStore.h"
#include "store/MessageList.h"

#include <vector>

namespace tv::bench {

inline int g_actions = 0;

inline void quietActions()
{
    using namespace Qt::StringLiterals;
    RuleActions& a = ruleActions();
    a.send = [](const QString&, const QString&, std::int32_t) { return ++g_actions; };
    a.playSound = [](const QString&) { return ++g_actions > 0; };
    a.showFullScreen = [](const QString&, const QString&, int) { ++g_actions; };
    Settings s = currentSettings();
    s.PlaySound = false;
    publishSettings(s);
}

inline std::vector<Rule> makeRules(int count, bool withMove)
{
    using namespace Qt::StringLiterals;
    std::vector<Rule> rules;
    for (int i = 0; i < count; ++i) {
        Rule r;
        r.name = u"Rule %1"_s.arg(i);
        r.fromNumbers = u"0151 %1<Friend %1>,+49170%2<Other>,0171%3"_s.arg(100000 + i).arg(i * 37).arg(i);
        r.contains = i % 2 ? u"word%1"_s.arg(i) : QString();
        r.flags = ruleflag::Active | ruleflag::Sound | (i % 5 == 0 ? ruleflag::AnyNumber : 0);
        if (i % 5 == 0) r.contains = u"nothing like this %1"_s.arg(i);
        rules.push_back(r);
    }
    if (withMove) {
        Rule move;
        move.name = u"Meetings"_s;
        move.contains = u"meeting"_s;
        move.flags =
            ruleflag::Active | ruleflag::AnyNumber | ruleflag::MoveToFolder | ruleflag::MoveToFolderEditor;
        move.folderId = folder::Drafts;
        rules.back() = move;
    }
    return rules;
}

} // namespace tv::bench
