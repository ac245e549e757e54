// TMVUpdateEngine: the checked copy handed to the desktop's handler, and the removal of copies.
// The handler runs under a watcher that is not this process's child, so a Stop ends the wait at
// once and leaves the handler to finish (the installer may still be opening the copy, which
// therefore stays). The copy's folder is locked by the engine from the moment it is made, and by
// the watcher while the handler runs, so that no removal, in this process or another, takes a
// copy whose hand-over is in progress. A copy the handler opened stays too; the next hand-over
// removes it, or a check once it is a day old.
#include <stdint.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "TMVUpdateEngine.h"
#include "TMVUpdateFiles.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaLaunchPlatform.h"

namespace {

// "tmp" as it was checked for the download; -1 (logged unless it is missing) when it is no longer so.
int OpenTemp(const TZeltaMemory& path) {
  if (path.Text()[0] != '/') return -1;
  return TMVUpdateFiles_OpenFolder(path.Text(), nullptr, false);
}

}  // namespace

void TMVUpdateEngine::HandOverPrefix(TZeltaMemory* prefix) {
  TZeltaMemory productName;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
  prefix->Clear();
  prefix->AddFormat("%s_instalacao_", productName.Text());
}

void TMVUpdateEngine::RemoveHandOvers(int64_t modifiedBefore) {
  const int folder = OpenTemp(PathTemp);
  if (folder < 0) return;
  TZeltaMemory prefix;
  HandOverPrefix(&prefix);
  const char* slash = strrchr(HandOverFolderText.Text(), '/');
  TMVUpdateFiles_RemoveHandOvers(folder, prefix.Text(), modifiedBefore, slash ? slash + 1 : nullptr);
  close(folder);
}

void TMVUpdateEngine::ReleaseHandOverLock() {
  if (HandOverLock >= 0) close(HandOverLock);
  HandOverLock = -1;
}

void TMVUpdateEngine::RemoveOwnHandOver(int folder) {
  // The removal takes the folder's lock itself.
  ReleaseHandOverLock();
  if (HandOverFolderText.Count() > 0) {
    const char* slash = strrchr(HandOverFolderText.Text(), '/');
    const int opened = folder >= 0 ? -1 : OpenTemp(PathTemp);
    const int temp = folder >= 0 ? folder : opened;
    if (temp < 0 || slash == nullptr || !TMVUpdateFiles_RemoveHandOver(temp, slash + 1))
      ZLOG(ZLVL_ERROR, "Copia para a instalacao mantida, HandOverFolder=[%s]\n", HandOverFolderText.Text());
    if (opened >= 0) close(opened);
  }
  HandOverFolderText.Clear();
  HandOverFile.Clear();
}

TMVUpdateResult TMVUpdateEngine::HandOver() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s HandOverPath=[%s]>\n", __func__, HandOverFile.Text());
  TMVUpdateResult result = TMVUpdateResult::OpenFailed;
  // Set once the wait for a started handler was stopped: the handler may still read the copy.
  bool handlerRuns = false;
  int status = -1;
  if (HandOverFile.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nenhum arquivo verificado para instalar\n");
  } else if (StopRequested()) {
    result = TMVUpdateResult::Stopped;
  } else {
    // A new hand-over: the copies of earlier ones go, unless theirs is still in progress.
    RemoveHandOvers(INT64_MAX);
    int statusFd = -1;
    try {
      const std::string path(HandOverFile.Text());
      // The watcher keeps the copy locked while the handler runs, also once this wait is stopped.
      statusFd = TZeltaLaunch_SpawnWatched(OpenHandler, true, {OpenHandler, path}, HandOverLock);
    } catch (...) {
      ZLOG(ZLVL_ERROR, "Falha alocar memoria para iniciar o instalador\n");
    }
    TZeltaLaunchOutcome outcome{0, 0, false};
    const int waited = TZeltaLaunch_AwaitWatched(statusFd, StopEvent, &outcome);
    ReleaseHandOverLock();
    if (waited == 0) {
      result = TMVUpdateResult::Stopped;
      handlerRuns = true;
    } else if (waited == 1) {
      status = TZeltaLaunch_ShellStatus(outcome);
      if (status == 0) result = TMVUpdateResult::Opened;
    }
  }
  ZLOG(ZLVL_INFO, "ShellExecute HandOverPath=[%s] status=[%d] result=[%u]\n", HandOverFile.Text(), status,
       static_cast<unsigned>(result));
  // Nobody is left to read the copy: it goes at once.
  if (result != TMVUpdateResult::Opened && !handlerRuns && HandOverFolderText.Count() > 0) RemoveOwnHandOver(-1);
  ZLOG(ZLVL_TRACE, "</%s result=[%u]>\n", __func__, static_cast<unsigned>(result));
  return result;
}
