#pragma once

// Where the app listens for the native messaging host, and where the host looks: one rule for both, in plain C++ so
// the host can include it alone.
#include <cstdlib>
#include <string>

namespace BrowserSocketPath {

// $XDG_RUNTIME_DIR/orvi/browser.sock, or $HOME/.local/state/orvi/browser.sock when XDG_RUNTIME_DIR is unset or not
// an absolute path (a relative one would name a socket under whatever folder the process started in); empty when
// neither is usable. The folder is to be mode 0700 and the socket 0600.
inline std::string path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        return std::string(runtime) + "/orvi/browser.sock";
    }
    const char* home = std::getenv("HOME");
    if (home && *home == '/') {
        return std::string(home) + "/.local/state/orvi/browser.sock";
    }
    return {};
}

} // namespace BrowserSocketPath
