// Folder listing into a TZeltaFileInfoList, optionally by extension and into sub-folders.
#pragma once

#include "TZeltaFile.h"

class TZeltaFileDirPlatform {
 public:
  // Clears the list, then adds every non-folder entry of the folder whose extension matches the
  // filter ("*.crt" matches .crt and .CRT; null, "*" and "*.*" match all). Sub-folders are
  // entered when recursive, never added themselves.
  static bool Dir(TZeltaFileInfoList* list, const char* path, const char* filter, bool recursive);

 private:
  static bool Dir(bool firstCall, TZeltaFileInfoList* list, const char* path, const char* filter, bool recursive);
};
