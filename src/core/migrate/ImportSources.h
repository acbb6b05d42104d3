#pragma once

#include "ImportProgress.h"
#include "ImportedEntry.h"

#include <botan/secmem.h>

#include <QByteArrayView>

#include <functional>

// The readers of other password managers' files, one per source (a file each). Each takes the whole file, bounded
// by ImportLimits before it is read, and fails with a message naming the entry, line or field at fault.
namespace ImportSources {

// Decodes one Protected="True" value of a KeePass database's inner XML; called in document order.
using Unprotect = std::function<Result<Botan::secure_vector<char>>(QByteArrayView base64)>;

// KeePass XML: KeePassXC's XML export (values in the clear) or, with unprotect, a database's inner XML. Reports its
// reading as it goes through the document.
Result<ImportedSource> keepassXml(QByteArrayView xml, const Unprotect& unprotect = {},
                                  const ImportProgressSink& progress = {});
Result<ImportedSource> keepassCsv(QByteArrayView bytes);
Result<ImportedSource> bitwardenJson(QByteArrayView bytes);
Result<ImportedSource> bitwardenCsv(QByteArrayView bytes);
// 1Password's 1PUX archive (a zip; its export.data read bounded) and its CSV export.
Result<ImportedSource> onePasswordPux(QByteArrayView bytes);
Result<ImportedSource> onePasswordCsv(QByteArrayView bytes);
Result<ImportedSource> chromeCsv(QByteArrayView bytes);
Result<ImportedSource> firefoxCsv(QByteArrayView bytes);

} // namespace ImportSources
