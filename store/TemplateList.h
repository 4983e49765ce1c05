#pragma once
// Message templates: named text snippets the user inserts into new messages.
//
// "templates.dat" in the store folder, no header, each record:
//   Name  text   the key, compared exactly (case-sensitive)
//   Text  text
//
// Unlike the other lists the file is opened in one attempt, and a missing file is created empty
// by Load. Threads: every operation holds the list's mutex and hands out copies.

#include "store/RecordFile.h"

#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace tv {

struct TemplateRecord {
    QString Name;
    QString Text;
    bool operator==(const TemplateRecord&) const = default;
};

class TemplateList {
public:
    TemplateList();
    TemplateList(const TemplateList&) = delete;
    TemplateList& operator=(const TemplateList&) = delete;

    void SetPath(const QString& path);
    QString Path() const;
    bool Load();
    bool Save();
    QString LastError() const;
    // Appends the records of a whole file's bytes, as Load does; false when they end inside a field.
    bool LoadFromBytes(const QByteArray& fileBytes);
    QByteArray Encode() const; // the bytes a Save would write
    bool CreatedStoreFolder() const;

    // False (and nothing added) when a template of that name exists.
    bool Add(const TemplateRecord& record);
    // Replaces the Text of the first template with that name.
    bool Update(const TemplateRecord& record);
    // Removes every template with that name.
    void Delete(const QString& name);
    bool Find(const QString& name, TemplateRecord* out = nullptr);
    bool First(TemplateRecord* out = nullptr);
    bool Next(TemplateRecord* out = nullptr);
    TemplateRecord Current() const;

    int Count() const;
    std::vector<TemplateRecord> Records() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    RecordFile m_file;
    std::vector<TemplateRecord> m_records;
    std::size_t m_cursor = 0;
    std::optional<TemplateRecord> m_current;
};

} // namespace tv
