#pragma once

// Whether a file written must survive a crash. A scratch file lives only for the step that writes it and is removed
// by that step (the archives a sync downloads and uploads, the server's box it unpacks): a crash loses nothing,
// so it skips the syncs that cost tens of milliseconds per vault-sized file. Nor does it replace another
// file by rename: ext4 writes such a file out at its next commit, and the next durable write would wait for it.
enum class Durability { durable, scratch };
