/*
 * Installs the export and import jobs as the connection thread's steps and gives the import job
 * that thread's keep-alive call.
 */
#include "exchange/WireExchange.h"

#include "exchange/ExportJob.h"
#include "exchange/ImportJob.h"
#include "sync/ConnectionHooks.h"
#include "sync/ConnectionThread.h"

namespace tv {

void WireExchange()
{
    ConnectionHooks& hooks = connectionHooks();
    hooks.runExport = [] { exportJob().Run(); };
    hooks.runImport = [] { importJob().Run(); };
    importJob().SetKeepAlive([] { return connectionThread().KeepAlive(); });
}

} // namespace tv
