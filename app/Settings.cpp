/*
 * Keeps one published copy of the settings behind a mutex: publishSettings replaces it and
 * currentSettings returns a copy taken under the same lock.
 */
#include "app/Settings.h"

#include <QMutex>

namespace tv {
namespace {

QMutex g_publishedLock;
Settings g_published;

} // namespace

Settings currentSettings()
{
    QMutexLocker locker(&g_publishedLock);
    return g_published;
}

void publishSettings(const Settings& s)
{
    QMutexLocker locker(&g_publishedLock);
    g_published = s;
}

} // namespace tv
