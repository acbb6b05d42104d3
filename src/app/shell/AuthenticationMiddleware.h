#pragma once

#include <QString>

// The guard of "/": decides whether the vault may be shown or where the user must go first.
class AuthenticationMiddleware {
public:
    AuthenticationMiddleware() = delete;

    // Set when the user cancels the syncing screen or an import finishes; from then on this run never sends the
    // user to the syncing screen.
    static bool ignoreSync;

    // The route to open instead of "/", or an empty text to allow "/". Rules in order: no wallet file -> "/welcome";
    // locked -> "/unlock"; sync not confirmed -> "/sync_settings"; sync wanted and not yet in sync -> "/syncing".
    // Allowing "/" also runs init().
    static QString redirect();

    // Before "/" shows: starts loading the vault browser's list and fetching the remote storage size, neither
    // awaited.
    static void init();

    // Whether the vault has been reconciled with the server in this run (the S3 service's flag).
    static bool inSync();
};
