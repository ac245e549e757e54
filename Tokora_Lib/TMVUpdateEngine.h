// TMVUpdateEngine: the work of an update, apart from any window. It asks the provider whether a
// newer version exists and checks what the answer announces; it downloads the package into the
// work folder's "tmp" (continuing a partial file of the same release); it checks the file on one
// descriptor and copies the checked bytes into a new folder of its own; and it hands that copy,
// never the download, to the desktop's handler (xdg-open). A copy stays for the installer after a
// hand-over. Its folder is locked from the moment it is made until its hand-over ends (while the
// handler runs, by the handler's watcher too), and no removal takes a locked copy: a new hand-over
// removes the copies of earlier ones, and each check those older than a day.
//
// The update window drives it on its worker, one step per state: Check when it opens and again
// before the download, Download (with the check and the copy), HandOver. Stop, from any thread,
// ends the running step at its next look: a transfer within about a second, the wait for the
// handler at once.
//
// Files: TMVUpdateEngine.cpp the version check and the announcement; TMVUpdateEngine_Download.cpp
// the download, its write filter and the check; TMVUpdateEngine_HandOver.cpp the hand-over and
// the removal of copies.
#pragma once

#include <atomic>
#include <cstdint>

#include "TZeltaMemory.h"

class ROvuraVovozav;

enum class TMVUpdateResult : uint32_t {
  NewVersion,     // Check: a version newer than this program's, with a valid announcement
  NoNewVersion,   // Check: nothing newer (no offer, or a version not above this program's)
  Refused,        // the announcement, the folder or the file was refused; Detail() says why
  RequestFailed,  // a request to the provider failed; Detail() has the answer's code and message,
                  // or the transport's failure when no answer came
  Stopped,        // Stop was called
  Verified,       // Download: the file passed its checks; HandOverPath() is the copy to open
  Opened,         // HandOver: the handler opened the copy
  OpenFailed,     // HandOver: the handler failed, or could not be started or awaited; the copy is gone
};

// Bytes of the package held so far, of size; on the thread that runs Download.
typedef void (*TMVUpdateProgress)(void* context, uint64_t held, uint64_t size);

class TMVUpdateEngine {
 public:
  explicit TMVUpdateEngine(ROvuraVovozav* client);
  ~TMVUpdateEngine();
  TMVUpdateEngine(const TMVUpdateEngine&) = delete;
  TMVUpdateEngine& operator=(const TMVUpdateEngine&) = delete;

  // The version check. Before a download (beforeDownload) the release key and the "signature"
  // are required too; when the window opens only what the offer shows is. It starts by removing
  // the copy folders in "tmp" older than a day (by their modification time) whose hand-over is
  // not in progress.
  TMVUpdateResult Check(bool beforeDownload);
  // The download of the release the last Check found, its check and its copy. Needs a
  // NewVersion from a Check made beforeDownload.
  TMVUpdateResult Download();
  // Opens the copy with the handler and waits for the handler (not for the installer), after
  // removing the copies of earlier hand-overs that are not in progress. The copy stays when the
  // handler opened it, or when a Stop ended the wait while the handler runs (its watcher keeps
  // the copy locked until it ends); in every other case it is removed at once.
  TMVUpdateResult HandOver();
  // Ends the running step and every later one (any thread).
  void Stop();
  bool StopRequested() const { return Stopping.load(); }
  // The connection's abort check while a step of engine runs (asked about once a second).
  static bool AbortCheck(void* engine);

  void SetProgress(TMVUpdateProgress hook, void* context);

  // Why the last step refused or failed (ISO-8859-1, for the window); "" otherwise.
  const char* Detail() const { return DetailText.Text(); }
  // What the last Check found: the announced size and version.
  uint64_t Size() const { return OfferSize; }
  const char* Version() const { return OfferVersion.Text(); }
  // The download's path, and the copy handed over (and its folder) once Download verified it.
  const char* DownloadPath() const { return DownloadPathText.Text(); }
  const char* HandOverPath() const { return HandOverFile.Text(); }
  const char* HandOverFolder() const { return HandOverFolderText.Text(); }

  // The write filter's work for one chunk of the download.
  int32_t WriteChunk(const char* data, uint64_t length);

  // Settings; the constructor gives the build's and the program's. Tests change them.
  const char* RunningVersion;                     // the version of this program
  uint64_t MaxSize;                               // the largest "size" downloaded
  uint64_t SpaceMargin;                           // free bytes kept beyond the download and its copy
  const char* PublicKeyPem;                       // null: the release key built in
  bool (*FreeBytes)(int folder, uint64_t* bytes);  // free space of the folder's file system
  const char* OpenHandler;                        // the desktop's handler, looked up in PATH
  TZeltaMemory PathTemp;                          // the work folder's "tmp"

 private:
  void ClearOffer();
  TMVUpdateResult Refuse(const char* detail);
  TMVUpdateResult RequestFailure();
  // Whether the last request got an answer from the provider (an HTTP status or an envelope).
  bool ProviderAnswered() const;
  // The copy folders' names start with it: "<product>_instalacao_".
  static void HandOverPrefix(TZeltaMemory* prefix);
  // The copy folders in "tmp" last modified before modifiedBefore (seconds since 1970) removed,
  // but this one's and those whose hand-over is in progress.
  void RemoveHandOvers(int64_t modifiedBefore);
  // This one's copy removed, in "tmp" open at folder (-1: "tmp" opened again), and forgotten.
  void RemoveOwnHandOver(int folder);
  // This one's copy no longer locked by this engine.
  void ReleaseHandOverLock();
  // The announcement of the version answer into the offer; NewVersion, NoNewVersion or Refused.
  TMVUpdateResult ReadOffer(bool beforeDownload);
  // Download's parts, on the open "tmp" folder. Fetch: false when the file did not arrive whole
  // (FetchFailure says how the step ends).
  bool Fetch(int folder);
  TMVUpdateResult VerifyAndCopy(int folder);
  void Progress();

  ROvuraVovozav* Client;  // not owned
  std::atomic<bool> Stopping;
  int StopEvent;  // readable once Stop was called
  TMVUpdateProgress ProgressHook;
  void* ProgressContext;
  TMVUpdateResult FetchFailure;

  TZeltaMemory DetailText;
  // The offer of the last Check.
  bool HasOffer;
  TZeltaMemory OfferVersion;
  uint64_t OfferSize;
  TZeltaMemory OfferMD5;
  TZeltaMemory OfferSignature;
  TZeltaMemory FileName;
  TZeltaMemory DownloadPathText;
  // The download under way.
  int DownloadFd;
  uint64_t DownloadHeld;
  TZeltaMemory WriteFailure;
  // The checked copy, and its folder's descriptor, locked while its hand-over may need it.
  TZeltaMemory HandOverFolderText;
  TZeltaMemory HandOverFile;
  int HandOverLock;
};
