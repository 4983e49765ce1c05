/*
 * Keeps the message templates in memory and moves them to and from a record file as name-and-text
 * pairs. Every public method takes the one mutex, so calls from different threads run one at a
 * time. First and Next walk the list with a shared cursor, and Find, First and Next set the record
 * that Current returns.
 */
#include "store/TemplateList.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {

TemplateList::TemplateList()
    : m_file({.header = false, .place = ListPlace::StoreFolder, .attempts = 1, .createWhenMissing = true})
{}

void TemplateList::SetPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_file.SetPath(path);
}

QString TemplateList::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Path();
}

QString TemplateList::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_file.LastError();
}

bool TemplateList::CreatedStoreFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_file.CreatedStoreFolder();
}

// Both fields are read before the check, so a record cut off inside its Name or Text is dropped
// rather than stored half-filled.
static void readTemplate(RecordReader& r, std::vector<TemplateRecord>& into)
{
    TemplateRecord t;
    t.Name = r.Text();
    t.Text = r.Text();
    if (r.Ok()) into.push_back(std::move(t));
}

static void writeTemplates(RecordWriter& w, const std::vector<TemplateRecord>& records)
{
    for (const TemplateRecord& t : records) {
        w.Text(t.Name);
        w.Text(t.Text);
    }
}

bool TemplateList::Load()
{
    std::lock_guard lock(m_mutex);
    // Decoded records are appended to those already held; a second Load without Clear keeps the
    // earlier records too.
    return m_file.Load(u"templates"_s, [this](RecordReader& r) { readTemplate(r, m_records); });
}

bool TemplateList::LoadFromBytes(const QByteArray& fileBytes)
{
    std::lock_guard lock(m_mutex);
    // Succeeds only when parsing reaches State::End; records read before a failure stay in the
    // list.
    return RecordFile::Parse(fileBytes, false, [this](RecordReader& r) { readTemplate(r, m_records); }) ==
           RecordReader::State::End;
}

bool TemplateList::Save()
{
    std::lock_guard lock(m_mutex);
    return m_file.Save([this](RecordWriter& w) { writeTemplates(w, m_records); });
}

QByteArray TemplateList::Encode() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Encode([this](RecordWriter& w) { writeTemplates(w, m_records); });
}

bool TemplateList::Add(const TemplateRecord& record)
{
    std::lock_guard lock(m_mutex);
    // Exact, case-sensitive comparison; Add is the only insert besides loading, so only a loaded
    // file can bring duplicate names.
    for (const TemplateRecord& t : m_records)
        if (t.Name == record.Name) return false;
    m_records.push_back(record);
    return true;
}

bool TemplateList::Update(const TemplateRecord& record)
{
    std::lock_guard lock(m_mutex);
    for (TemplateRecord& t : m_records) {
        if (t.Name != record.Name) continue;
        t.Text = record.Text;
        return true;
    }
    return false;
}

void TemplateList::Delete(const QString& name)
{
    std::lock_guard lock(m_mutex);
    const auto removed = std::remove_if(m_records.begin(), m_records.end(),
                                        [&](const TemplateRecord& t) { return t.Name == name; });
    m_records.erase(removed, m_records.end());
    // Keeps the cursor inside the shortened list: at 3 with two records left it becomes 2, so the
    // following Next returns false instead of reading past the end.
    m_cursor = std::min(m_cursor, m_records.size());
}

bool TemplateList::Find(const QString& name, TemplateRecord* out)
{
    std::lock_guard lock(m_mutex);
    for (const TemplateRecord& t : m_records) {
        if (t.Name != name) continue;
        m_current = t;
        if (out) *out = t;
        return true;
    }
    return false;
}

bool TemplateList::First(TemplateRecord* out)
{
    {
        std::lock_guard lock(m_mutex);
        // The lock is released before Next, which takes the same non-recursive mutex itself;
        // holding it here would deadlock.
        m_cursor = 0;
    }
    return Next(out);
}

bool TemplateList::Next(TemplateRecord* out)
{
    std::lock_guard lock(m_mutex);
    if (m_cursor >= m_records.size()) return false;
    m_current = m_records[m_cursor++];
    if (out) *out = *m_current;
    return true;
}

TemplateRecord TemplateList::Current() const
{
    std::lock_guard lock(m_mutex);
    // An empty record until a Find or Next has succeeded.
    return m_current.value_or(TemplateRecord{});
}

int TemplateList::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

std::vector<TemplateRecord> TemplateList::Records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

void TemplateList::Clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
    // Only the walk restarts; Current still returns the last record found or read.
    m_cursor = 0;
}

} // namespace tv
