#pragma once
// An ordered list of rules and its file "rules.dat" (field order in Rule.h).
//
// The program holds two: the evaluation store (`evaluationRules()`, loaded at start-up with the
// other lists and read by the rule engine) and the editing store of the rules dialog, reloaded
// each time the dialog opens. Load creates a missing file empty. A file cut inside a field, or one
// that could not be read, loads what it can and fails with the error text; the unread file is kept
// as "rules.dat.kept" before the next save replaces it.
//
// Threads: every operation holds the store's mutex and hands out copies; the engine walks a
// snapshot (a shared copy that never changes), so a reload on the main thread never pulls a rule from under a
// walk on the connection thread, and two walks (new SMS, synchronisation) never share a cursor.

#include "rules/Rule.h"
#include "store/RecordFile.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tv {

class Store;

class RuleStore {
public:
    RuleStore();
    RuleStore(const RuleStore&) = delete;
    RuleStore& operator=(const RuleStore&) = delete;

    void SetPath(const QString& path);
    QString Path() const;
    QString LastError() const;

    // Appends the file's rules; true on success (a missing file is created empty).
    bool Load();
    // Deletes every rule, then loads.
    bool Reload();
    bool Save();
    // Appends the rules of a whole file's bytes, as Load does; false when they end inside a field.
    bool LoadFromBytes(const QByteArray& fileBytes);
    QByteArray Encode() const; // the bytes a Save would write

    // False (nothing added) when a rule with the same id is present.
    bool Add(const Rule& rule);
    bool Update(const Rule& rule);
    bool Remove(std::int32_t id);
    // Replaces the whole list (the dialog's result).
    void Assign(std::vector<Rule> rules);
    // Points every rule that moves to `oldId` at `newId`; returns how many changed.
    int ReplaceFolder(std::int32_t oldId, std::int32_t newId);

    int Count() const;
    std::vector<Rule> Rules() const;
    // The rules as they are now, shared and never changed afterwards: what the engine walks for
    // every message, without copying every rule each time (a synchronisation brings thousands).
    std::shared_ptr<const std::vector<Rule>> Snapshot() const;
    void Clear();

private:
    bool loadLocked();

    mutable std::mutex m_mutex;
    RecordFile m_file;
    std::vector<Rule> m_rules;
    mutable std::shared_ptr<const std::vector<Rule>> m_snapshot; // made on demand, dropped on change
};

// The rules the engine evaluates; loaded by the store's LoadAll once AttachRules ran.
RuleStore& evaluationRules();
void AttachRules(Store& store);

// A folder got another identifier (the phone created a folder made here under its own number): the
// evaluation rules that move to it follow, and "rules.dat" is saved, so that the next start and the
// rules dialog see the new number too. A failed save is logged.
void FollowRenumberedFolder(std::int32_t oldId, std::int32_t newId);
// The same for another store (the rules dialog's, read before the renumbering): every renumbering
// of this run, in order. Returns how many rules changed.
int FollowRenumberedFolders(RuleStore& rules);

} // namespace tv
