#pragma once
// The listing of a message list file, as a table or as JSON, streamed: the file is opened once and
// read record by record, a chunk at a time (twice for the table, whose columns are measured first),
// so that neither the records, the rows nor the JSON of a large folder are ever held at once, and
// only the fields printed are copied. The output is the same as Print() of the whole table or array
// would give.

#include "app/ctl/Ctl.h"

namespace tv::ctl {

// Prints the records of the message list file `path`, those of `folderId` only unless it is 0; a
// file that cannot be read whole is reported (LoadFailed), for the table before what could be read
// is printed, for JSON after it.
void PrintMessages(CtlContext& ctl, const QString& path, int folderId);

} // namespace tv::ctl
