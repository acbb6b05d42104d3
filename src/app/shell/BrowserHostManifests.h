#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The native-messaging manifests that tell Chromium, Chrome and Firefox where the host program is and which extension
// may start it, one file per browser in the user's own folders. Only files of ours are ever replaced or removed: a
// manifest of our host's name that names this host program.
namespace BrowserHostManifests {

// The manifest's file name in each folder.
QString fileName();

// The three manifest paths under the user's folders: ~/.config/chromium/NativeMessagingHosts/,
// ~/.config/google-chrome/NativeMessagingHosts/ (both below $XDG_CONFIG_HOME when it is set, as the browsers look
// there then) and ~/.mozilla/native-messaging-hosts/.
QStringList paths();

// The manifest of one browser for the host program at hostPath.
QByteArray manifest(bool firefox, const QString& hostPath);

// Whether the file's content is a manifest of our host that names hostPath.
bool isOurs(const QByteArray& content, const QString& hostPath);

// Writes the three manifests (mode 0644, atomically), making the folders (0700) that are missing. A file there that
// is not a manifest of our host's name is left alone and named in the failure; the others are written all the same.
Result<void> install(const QString& hostPath);

// Removes those of the three that are ours; anything else of the same name stays.
Result<void> remove(const QString& hostPath);

} // namespace BrowserHostManifests
