#pragma once
// An empty store in `dataFolder` for one first synchronisation of a benchmark round.

#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/Journal.h"

#include <QString>

namespace tv::bench {

inline void freshStore(const QString& dataFolder)
{
    tv::DataPaths p;
    p.dataFolder = dataFolder;
    p.dataFolderGiven = true;
    tv::setPaths(p);
    tv::Store& local = tv::store();
    for (tv::MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user,
                                  &local.conv, &local.outbox})
        list->Clear();
    local.folders.Clear();
    local.folders.CreateDefaults();
    tv::journal().Clear();
    tv::contactList().Clear();
}

} // namespace tv::bench
