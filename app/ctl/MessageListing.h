#pragma once
// The listing of a message list file, as a table or as JSON, streamed: the file is read once and
// walked record by record, so that neither the rows nor the JSON of a large folder are ever held at
// once. The output is the same as Print() of the whole table or array would give.

#include "app/ctl/Ctl.h"

namespace tv {
class MessageList;
}

namespace tv::ctl {

// Prints the records of `list`'s file, those of `folderId` only unless it is 0; a file that cannot
// be read whole is reported (LoadFailed) before what could be read is printed.
void PrintMessages(CtlContext& ctl, MessageList& list, int folderId);

} // namespace tv::ctl
