#pragma once

// Which end of the pairing and of a session this side is: the two directions use different keys and texts.
enum class BrowserSide { extension, app };
