/*
 * Keeps the rule list in memory behind one mutex, reads and writes it as rules.dat records through
 * the record file, and hands out shared read-only snapshots of it. Every change drops the cached
 * snapshot, so the next Snapshot call copies the current list, while snapshots already handed out
 * keep the old one. Folder renumberings are kept process-wide, so a store filled later can replay
 * them through FollowRenumberedFolders.
 */
#include "rules/RuleStore.h"

#include "core/LogWriter.h"
#include "store/Store.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The field order must match writeRules exactly. Each rule read here gets a fresh id from
// NextRuleId.
void readRule(RecordReader& r, std::vector<Rule>& into)
{
    Rule rule;
    rule.name = r.Text();
    rule.fromNumbers = r.Text();
    rule.contains = r.Text();
    rule.forwardTo = r.Text();
    rule.mailTo = r.Text();
    rule.replyText = r.Text();
    rule.soundFile = r.Text();
    rule.program = r.Text();
    rule.arguments = r.Text();
    r.Text(); // reserved1: dropped, written empty
    r.Text(); // reserved2
    rule.windowState = r.Int();
    rule.reserved3 = r.Int();
    rule.flags = r.Int();
    rule.fullScreenSeconds = r.Int();
    rule.folderId = r.Int();
    rule.reserved4 = r.Int();
    // Only a record whose every field read succeeded is kept, so a cut-off last record is dropped
    // rather than half filled.
    if (r.Ok()) into.push_back(std::move(rule));
}

// The two empty texts fill the reserved1 and reserved2 slots, which keeps the record layout that
// readRule expects.
void writeRules(RecordWriter& w, const std::vector<Rule>& rules)
{
    for (const Rule& rule : rules) {
        w.Text(rule.name);
        w.Text(rule.fromNumbers);
        w.Text(rule.contains);
        w.Text(rule.forwardTo);
        w.Text(rule.mailTo);
        w.Text(rule.replyText);
        w.Text(rule.soundFile);
        w.Text(rule.program);
        w.Text(rule.arguments);
        w.Text({});
        w.Text({});
        w.Int(rule.windowState);
        w.Int(rule.reserved3);
        w.Int(rule.flags);
        w.Int(rule.fullScreenSeconds);
        w.Int(rule.folderId);
        w.Int(rule.reserved4);
    }
}

} // namespace

RuleStore::RuleStore()
    : m_file({.header = false, .place = ListPlace::StoreFolder, .attempts = 10, .createWhenMissing = true})
{}

void RuleStore::SetPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_file.SetPath(path);
}

QString RuleStore::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Path();
}

QString RuleStore::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_file.LastError();
}

// The caller holds m_mutex. Records are appended to m_rules without clearing it; Reload clears
// first.
bool RuleStore::loadLocked()
{
    m_snapshot.reset();
    return m_file.Load(u"rules"_s, [this](RecordReader& r) { readRule(r, m_rules); });
}

bool RuleStore::Load()
{
    std::lock_guard lock(m_mutex);
    return loadLocked();
}

bool RuleStore::Reload()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    return loadLocked();
}

bool RuleStore::Save()
{
    std::lock_guard lock(m_mutex);
    return m_file.Save([this](RecordWriter& w) { writeRules(w, m_rules); });
}

// Appends like Load does, and returns true only when parsing reached the end state.
bool RuleStore::LoadFromBytes(const QByteArray& fileBytes)
{
    std::lock_guard lock(m_mutex);
    m_snapshot.reset();
    return RecordFile::Parse(fileBytes, false, [this](RecordReader& r) { readRule(r, m_rules); }) ==
           RecordReader::State::End;
}

QByteArray RuleStore::Encode() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Encode([this](RecordWriter& w) { writeRules(w, m_rules); });
}

// A copied Rule keeps its id, so adding the same rule twice returns false the second time.
bool RuleStore::Add(const Rule& rule)
{
    std::lock_guard lock(m_mutex);
    for (const Rule& r : m_rules)
        if (r.id == rule.id) return false;
    m_rules.push_back(rule);
    m_snapshot.reset();
    return true;
}

// Replaces every field of the first rule with the same id; returns false when no rule has it.
bool RuleStore::Update(const Rule& rule)
{
    std::lock_guard lock(m_mutex);
    for (Rule& r : m_rules) {
        if (r.id != rule.id) continue;
        r = rule;
        m_snapshot.reset();
        return true;
    }
    return false;
}

bool RuleStore::Remove(std::int32_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_rules.begin(), m_rules.end(), [id](const Rule& r) { return r.id == id; });
    if (it == m_rules.end()) return false;
    m_rules.erase(it);
    m_snapshot.reset();
    return true;
}

void RuleStore::Assign(std::vector<Rule> rules)
{
    std::lock_guard lock(m_mutex);
    m_rules = std::move(rules);
    m_snapshot.reset();
}

// Returns how many rules pointed at oldId. The snapshot is dropped only when at least one changed.
int RuleStore::ReplaceFolder(std::int32_t oldId, std::int32_t newId)
{
    std::lock_guard lock(m_mutex);
    int changed = 0;
    for (Rule& r : m_rules) {
        if (r.folderId != oldId) continue;
        r.folderId = newId;
        ++changed;
    }
    if (changed) m_snapshot.reset();
    return changed;
}

int RuleStore::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_rules.size());
}

std::vector<Rule> RuleStore::Rules() const
{
    std::lock_guard lock(m_mutex);
    return m_rules;
}

// Built on first use and then shared until the next change, so each run over the rules does not
// copy the list again.
std::shared_ptr<const std::vector<Rule>> RuleStore::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    if (!m_snapshot) m_snapshot = std::make_shared<const std::vector<Rule>>(m_rules);
    return m_snapshot;
}

void RuleStore::Clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    m_snapshot.reset();
}

RuleStore& evaluationRules()
{
    static RuleStore rules;
    return rules;
}

void AttachRules(Store& store)
{
    ExternalList list;
    list.load = [] { return evaluationRules().Load(); };
    list.lastError = [] { return evaluationRules().LastError(); };
    store.SetExternal(ExternalSlot::Rules, std::move(list));
}

namespace {

std::mutex g_renumberedLock;
// Every (old, new) pair of the run is appended, and FollowRenumberedFolders relies on this order.
std::vector<std::pair<std::int32_t, std::int32_t>> g_renumbered; // this run's, oldest first

} // namespace

// The pair is recorded before the evaluation store changes, so a store that replays later also
// gets it. A save happens only when a rule changed, and a failed save is only logged.
void FollowRenumberedFolder(std::int32_t oldId, std::int32_t newId)
{
    {
        std::lock_guard lock(g_renumberedLock);
        g_renumbered.emplace_back(oldId, newId);
    }
    RuleStore& rules = evaluationRules();
    const int changed = rules.ReplaceFolder(oldId, newId);
    if (!changed) return;
    Log().Write(u"Rules: folder %1 is now %2 (%3 rules)"_s.arg(oldId).arg(newId).arg(changed));
    if (!rules.Save()) Log().Write(u"Rules: cannot save rules.dat: "_s + rules.LastError());
}

// Replays the pairs oldest first, so 5→7 then 7→9 moves a rule at folder 5 on to 9. A rule moved
// twice counts twice in the total.
int FollowRenumberedFolders(RuleStore& rules)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> renumbered;
    {
        std::lock_guard lock(g_renumberedLock);
        renumbered = g_renumbered;
    }
    int changed = 0;
    for (const auto& [oldId, newId] : renumbered)
        changed += rules.ReplaceFolder(oldId, newId);
    return changed;
}

} // namespace tv
