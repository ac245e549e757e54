// Frames of the form windows written to the folder named by TOKORA_SCREENSHOT_DIR, so tests and
// people see what a user would see: "<pid>-<form>-<NNNNNN>.png" and, beside it, ".objects", the
// list of the visible objects. Both are written under hidden temporary names that nobody can
// foresee, made with O_CREAT | O_EXCL and mode 0600, and renamed, the objects list last, so a
// reader that finds a ".objects" file finds its picture complete; the frames are the user's alone.
// Without the variable nothing of it runs.
#pragma once

#include <cstdint>
#include <string>

// The folder, or null when frames are not written.
const char* TZeltaScreenshot_Folder();

// Reads the current OpenGL back buffer (width x height from the bottom left corner: the window's
// size) and writes it with the objects list; the list gets a first line "frame\t<number>". Pixels
// the buffer does not hold are black, never an earlier frame's. False (logged) on failure.
bool TZeltaScreenshot_CaptureCurrent(const char* formName, int32_t width, int32_t height, const std::string& objects);

// A text for one tab-separated field of the objects list: backslash, tab, line ends and other
// control bytes are written as escapes (\\, \t, \n, \r, \xHH); other bytes pass unchanged.
std::string TZeltaScreenshot_Escape(const char* text);

// The form's name as part of a file name: letters, digits, '.', '_' and '-' kept, anything else
// '_', at most 64 bytes; "form" when empty.
std::string TZeltaScreenshot_FileNamePart(const char* name);
