// The files of an update in the work folder's "tmp": the folder itself, the download in it and the
// copies handed to the installer. Nothing here follows a link: the folder is checked with lstat and
// then opened with O_NOFOLLOW, and the download and the copies are reached only by their names
// inside that open folder, so a link at any of these names can neither send a write or a removal
// outside nor make another file's bytes pass for the download's. A copy's folder is locked (flock)
// while its hand-over is in progress, and no removal takes a locked folder.
#pragma once

#include <cstdint>

class TZeltaMemory;

enum TMVUpdateFolderCheck : uint32_t {
  UFC_Ok = 0,
  UFC_CannotCreate,  // missing, and it could not be made
  UFC_NotFolder,     // something that is not a folder
  UFC_Link,          // a symbolic link
  UFC_OtherOwner,    // another user's
  UFC_OpenMode,      // a mode other than 0700
  UFC_OpenFailed,    // it could not be opened, or was replaced between the look and the open
  UFC_Missing,       // missing, and not to be made
};

// Opens the folder at path after checking it with lstat: a folder (not a link) of this user with
// mode 0700, made so when it is missing (with create; else UFC_Missing, not logged as an error).
// Its descriptor (O_DIRECTORY|O_NOFOLLOW|O_CLOEXEC, the same folder lstat saw), or -1 with the
// reason in *why.
int TMVUpdateFiles_OpenFolder(const char* path, TMVUpdateFolderCheck* why, bool create = true);
const char* TMVUpdateFiles_FolderReason(TMVUpdateFolderCheck why);

// What a new download of size bytes can start from: the bytes of a partial file at name that can
// be continued (a regular file of this user with one link, at most size bytes long), else 0.
uint64_t TMVUpdateFiles_HeldBytes(int folder, const char* name, uint64_t size);

// Opens the download at name for appending (O_WRONLY|O_APPEND|O_NOFOLLOW|O_CLOEXEC). Whatever is at
// the name and cannot be continued (a link, any file that is not regular, another user's file,
// one with more than one link, one longer than size) is removed with unlink, never followed or
// truncated, and a new file is made (0600). The descriptor with *held = the bytes it already
// has, or -1.
int TMVUpdateFiles_OpenDownload(int folder, const char* name, uint64_t size, uint64_t* held);
// Opens the download at name for its check: O_RDONLY|O_NOFOLLOW|O_CLOEXEC (and O_NONBLOCK, so that
// a named pipe put at the name cannot hold the open). -1 when it cannot be opened.
int TMVUpdateFiles_OpenForCheck(int folder, const char* name);
// Removes name when it is still the file open at fd (same device and inode); false when it is
// another (left where it is) or could not be removed.
bool TMVUpdateFiles_RemoveIfSame(int folder, const char* name, int fd);
// Removes name (a link as a link). True when nothing is at the name afterwards.
bool TMVUpdateFiles_Remove(int folder, const char* name);

// Six letters or digits for a copy folder's name, written to letters[0..5].
typedef void (*TMVUpdateNameLetters)(char* letters);
// Six letters or digits drawn from the kernel's random generator.
void TMVUpdateFiles_RandomLetters(char* letters);

// The copy to hand over: a new folder named prefix and six letters or digits, made with mkdirat
// (0700) inside the folder open at folder, so that nothing is made anywhere else whatever the path
// names meanwhile (a name already taken is tried again with other letters, a bounded number of
// times); in it fileName made with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0400. The folder is locked
// (flock LOCK_EX) on *lockFd, its descriptor, before anything is put in it: while that descriptor
// or a copy of it stays open, no removal takes the folder. Returns the file's descriptor for
// writing, with the folder's and the file's paths built from tempPath; -1 (nothing left behind,
// *lockFd -1) when it could not be made.
int TMVUpdateFiles_MakeHandOver(int folder, const char* tempPath, const char* prefix, const char* fileName,
                                TZeltaMemory* folderPath, TZeltaMemory* filePath, int* lockFd,
                                TMVUpdateNameLetters letters = TMVUpdateFiles_RandomLetters);
// Removes the copy folder at name inside the folder open at folder, with what it holds. Only a
// folder of this user is emptied, never through a link at its name; it is first locked
// (LOCK_EX|LOCK_NB) on a descriptor of its own, kept until the folder is gone, and a folder whose
// lock is held (its hand-over in progress) is left and logged. Its mode is given back 0700 when it
// no longer lets its owner in. Inside it, everything but a folder is removed by its name (a link as
// a link); nothing deeper is walked, so a folder inside keeps it where it is. The emptied folder
// is then removed by its name, as Linux removes folders no other way: an empty folder that a
// process of this user (who alone, with root, may change the user's 0700 folder) puts at the name
// at that moment goes in its place, whoever owns it, and is logged as the copy. Each thing left is
// logged with its reason. True when nothing is at the name afterwards.
bool TMVUpdateFiles_RemoveHandOver(int folder, const char* name);
// Removes, as TMVUpdateFiles_RemoveHandOver does, the copy folders in the folder open at folder
// last modified (lstat) before modifiedBefore, in seconds since 1970 (INT64_MAX: whatever their
// time): the entries named prefix and six letters or digits but keep (when not null). Anything
// else at such a name (a link, a file, another user's folder) is left.
void TMVUpdateFiles_RemoveHandOvers(int folder, const char* prefix, int64_t modifiedBefore,
                                    const char* keep = nullptr);

// Writes all length bytes to fd (through short writes and EINTR); false on any failure.
bool TMVUpdateFiles_WriteAll(int fd, const void* data, uint64_t length);

// The bytes this user may still write in the folder open at folder (fstatvfs); false when unknown.
bool TMVUpdateFiles_FreeBytes(int folder, uint64_t* bytes);
