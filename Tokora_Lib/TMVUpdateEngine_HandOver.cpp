// TMVUpdateEngine: the checked copy handed to the desktop's handler. The handler runs under a
// watcher that is not this process's child, so a Stop ends the wait at once and leaves the
// handler to finish (the installer may still be opening the copy, which therefore stays).
#include <cstring>
#include <string>
#include <vector>

#include "TMVUpdateEngine.h"
#include "TMVUpdateFiles.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaLaunchPlatform.h"

TMVUpdateResult TMVUpdateEngine::HandOver() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s HandOverPath=[%s]>\n", __func__, HandOverFile.Text());
  TMVUpdateResult result = TMVUpdateResult::OpenFailed;
  int status = -1;
  if (HandOverFile.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nenhum arquivo verificado para instalar\n");
  } else if (StopRequested()) {
    result = TMVUpdateResult::Stopped;
  } else {
    int statusFd = -1;
    try {
      const std::string path(HandOverFile.Text());
      statusFd = TZeltaLaunch_SpawnWatched(OpenHandler, true, {OpenHandler, path});
    } catch (...) {
      ZLOG(ZLVL_ERROR, "Falha alocar memoria para iniciar o instalador\n");
    }
    TZeltaLaunchOutcome outcome{0, 0, false};
    const int waited = TZeltaLaunch_AwaitWatched(statusFd, StopEvent, &outcome);
    if (waited == 0) {
      result = TMVUpdateResult::Stopped;
    } else if (waited == 1) {
      status = TZeltaLaunch_ShellStatus(outcome);
      if (status == 0) result = TMVUpdateResult::Opened;
    }
  }
  ZLOG(ZLVL_INFO, "ShellExecute HandOverPath=[%s] status=[%d] result=[%u]\n", HandOverFile.Text(), status,
       static_cast<unsigned>(result));
  if (result == TMVUpdateResult::OpenFailed && HandOverFile.Count() > 0) {
    const char* slash = strrchr(HandOverFile.Text(), '/');
    TMVUpdateFiles_RemoveHandOver(HandOverFolderText.Text(), slash ? slash + 1 : HandOverFile.Text());
    HandOverFolderText.Clear();
    HandOverFile.Clear();
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%u]>\n", __func__, static_cast<unsigned>(result));
  return result;
}
