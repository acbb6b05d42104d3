#pragma once

#include <string>
#include <vector>

// The native messaging host's whole life: connect to the app, say who is asking, then relay frames both ways until
// either side closes. Returns the process's exit status.
namespace BrowserHost {

// Exit statuses: 0 when the browser or the app closes between frames, or when the app is not running (the extension
// is then told so); 1 for a refused frame (oversize, or cut off by the end of its stream) or a failed read or write.
inline constexpr int exitClean = 0;
inline constexpr int exitRefused = 1;

// The extension's origin as the browser passed it: Chromium gives "chrome-extension://<id>/" as the first argument,
// Firefox the manifest's path and then the extension's id.
std::string originFromArguments(const std::vector<std::string>& arguments);

// {"type":"host","v":1,"origin":…,"browser":…}, each text reduced to printable ASCII (anything else becomes "?").
std::string hostFrame(const std::string& origin, const std::string& browser);

// The name of the process that started this one (/proc/<ppid>/comm), e.g. "chromium" or "firefox-esr".
std::string parentName();

int run(const std::vector<std::string>& arguments);

} // namespace BrowserHost
