#include "app/shell/Wiring.h"

#include "app/Language.h"
#include "app/shell/EngineParts.h"
#include "contacts/ContactLists.h"
#include "store/Store.h"

namespace tv {

void WireEngine()
{
    EngineParts& parts = engineParts();
    Store& local = store();
    AttachContactLists(local);
    parts.loadLists = [&local] {
        LoadResult result;
        result.problems = local.LoadAll();
        result.createdStore = local.folders.CreatedStoreFolder();
        return result;
    };
    parts.saveAll = [&local] { return local.SaveAll(); };
    parts.addSampleTemplate = [&local] {
        local.templates.Add(TemplateRecord{GetText(444), GetText(445)});
        local.templates.Save();
    };
}

} // namespace tv
