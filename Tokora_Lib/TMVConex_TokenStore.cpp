// The token store: one file per certificate, "<config folder>/TokenSession/<serial>.conf", section
// "GERAL", with "Timer" (expiry, seconds since 1970) and "Token" (the access token). The push-approval
// window's process writes it; every process that signs with the certificate reads it. Both values go
// into the file in one atomic replacement (temporary file + rename), so a reader sees either the old
// pair or the new one. A token the signature service refuses is removed, so the next signature asks
// for a new approval instead of failing with it until its "Timer" passes.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "TMVConex.h"
#include "TMVConexLimits.h"
#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaFileIni.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

const char kStoreFolder[] = "TokenSession";
const char kValueTimer[] = "Timer";
const char kValueToken[] = "Token";

uint32_t NowSeconds() { return static_cast<uint32_t>(time(nullptr)); }

}  // namespace

TZeltaRegedit* TMVConex::OpenRegisterSessionToken(TZeltaCertificate* certificate) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  if (!certificate) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, certificate=[%p]\n", static_cast<void*>(certificate));
    return nullptr;
  }
  if (certificate->SerialNumber.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, certificate->SerialNumber.FileData=[%p]",
         static_cast<void*>(certificate->SerialNumber.FileData));
    return nullptr;
  }
  // The serial names the file: anything but hex could lead the path elsewhere.
  const char* serial = certificate->SerialNumber.Text();
  if (!QVRP.CheckHasOnlyHexNible(serial, false)) {
    ZLOG(ZLVL_ERROR, "SerialNumber invalido para nome de arquivo, tamanho=[%llu]\n",
         static_cast<unsigned long long>(certificate->SerialNumber.Count()));
    return nullptr;
  }
  if (!QVRP.myAPP_ModulePathConfig || !*QVRP.myAPP_ModulePathConfig) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, myAPP_ModulePathConfig=[%p]\n",
         static_cast<const void*>(QVRP.myAPP_ModulePathConfig));
    return nullptr;
  }
  TZeltaMemory folder;
  folder.AddFormat("%s/%s", QVRP.myAPP_ModulePathConfig, kStoreFolder);
  TZeltaRegedit* result = new TZeltaRegedit(TYPE_REGEDIT_FILE);
  // Opening creates the folder (owner only) and loads the file when there is one.
  if (!result->Open(TYPE_REGEDIT_FILE, folder.Text(), serial, serial, true)) {
    ZLOG(ZLVL_ERROR, "Falha na result->Open, APP_NOME=[%s]\n",
         QVRP.myAPP_ProductName ? QVRP.myAPP_ProductName : "");
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%p]>\n", __func__, static_cast<void*>(result));
  return result;
}

bool TMVConex::SaveSessionToken() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  // An empty token is no token: storing one would only make readers ask the provider with it.
  if (!TokenSign.HasToken || TokenSign.TokenValue.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nenhum token para gravar, HasToken=[%d] tamanho=[%llu]\n", TokenSign.HasToken,
         static_cast<unsigned long long>(TokenSign.TokenValue.Count()));
    return false;
  }
  TZeltaRegedit* store = OpenRegisterSessionToken(TokenSocket.Certificate);
  if (!store) {
    ZLOG(ZLVL_ERROR, "Falha na OpenRegisterSessionToken\n");
    return false;
  }
  const char* serial = TokenSocket.Certificate->SerialNumber.Text();
  bool result = false;
  TGrupoRegedit* group = store->SetGrupoName(REGEDIT_GROUP_DEFAULT, REGEDIT_GROUP_DEFAULT_NAME)
                             ? store->GetGrupo(REGEDIT_GROUP_DEFAULT, false)
                             : nullptr;
  if (!group) {
    ZLOG(ZLVL_ERROR, "Erro na SetGrupoName, GRUPO_NAME_CERTIFICATE=[%d] SerialNumber=[%s]",
         static_cast<int>(REGEDIT_GROUP_DEFAULT), serial);
  } else {
    // 32-bit seconds since 1970, as every reader compares them.
    uint32_t timerExpires = NowSeconds() + static_cast<uint32_t>(TokenSign.ExpiresInSeconds);
    TZeltaMemory timerText;
    timerText.AddFormat("%d", static_cast<int32_t>(timerExpires));
    // Both values in the tree first, then one replacement of the whole file.
    const char* keyName = store->GetRegKeyName();
    result = *keyName && store->FileIni.Set(group->SectionName.Text(), kValueTimer, timerText.Text()) &&
             store->FileIni.Set(group->SectionName.Text(), kValueToken, TokenSign.TokenValue.Text()) &&
             store->FileIni.SaveToFile(keyName);
    ZLOG(ZLVL_INFO, "Setando expires_in_seconds=[%d] TimerExpiresInTmp=[%u] SerialNumber=[%s]\n",
         TokenSign.ExpiresInSeconds, timerExpires, serial);
    if (!result) ZLOG(ZLVL_ERROR, "Falha ao gravar o token, SerialNumber=[%s]\n", serial);
  }
  delete store;
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TMVConex::LoadSessionToken(TZeltaCertificate* certificate) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TokenSign.HasToken = 0;
  TZeltaRegedit* store = OpenRegisterSessionToken(certificate);
  if (!store) {
    ZLOG(ZLVL_ERROR, "Falha na OpenRegisterSessionToken\n");
    return false;
  }
  const char* serial = certificate->SerialNumber.Text();
  bool result = false;
  int32_t timerStart = 0;
  uint32_t timerLength = sizeof(timerStart);
  if (!store->QueryValue(kValueTimer, REGEDIT_GROUP_DEFAULT, REGEDIT_VALUE_DWORD, &timerStart, &timerLength)) {
    ZLOG(ZLVL_INFO, "Nenhum token salvo, SerialNumber=[%s]\n", serial);
  } else {
    uint32_t timeNow = NowSeconds();
    uint32_t timerExpires = static_cast<uint32_t>(timerStart);
    if (timeNow < timerExpires) {
      // Any stored length is taken whole.
      TZeltaMemory token;
      if (!store->QueryValue(kValueToken, REGEDIT_GROUP_DEFAULT, &token) || token.Count() == 0) {
        ZLOG(ZLVL_INFO, "Token salvo vazio, SerialNumber=[%s]\n", serial);
      } else if (token.Count() > MV_MAX_TOKEN_BYTES) {
        // No approval stores one this long: whatever wrote it, every request would fail with it.
        ZLOG(ZLVL_ERROR, "Token salvo acima do limite, ignorado, tamanho=[%llu] SerialNumber=[%s]\n",
             static_cast<unsigned long long>(token.Count()), serial);
      } else {
        TokenSign.TokenValue.Clear();
        TokenSign.TokenValue.Add(&token);
        TokenSign.HasToken = 1;
        TokenAuthentic.HasToken = 1;
        TokenSocket.HasToken = 1;
        TokenSocket.Certificate = certificate;
        TokenSocket.TimerToken.SetStart();
        result = true;
        ZLOG(ZLVL_INFO, "Usando TokenLocalRegEdit TimeNow=[%u], TimerStartTmp=[%u], SerialNumber=[%s]\n", timeNow,
             timerExpires, serial);
      }
    } else {
      ZLOG(ZLVL_INFO,
           "Token salvo passou o tempo salvo, Solicitando novo TOKEN, TimeNow=[%u], TimerStartTmp=[%u], "
           "SerialNumber=[%s]\n",
           timeNow, timerExpires, serial);
    }
  }
  delete store;
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TMVConex::DropSessionToken(TZeltaCertificate* certificate, const TZeltaMemory& refused) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  // Under the writers' lock, so that an approval another process stores meanwhile is either seen
  // here (and kept) or written after the removal.
  TZeltaMemory lockName;
  {
    std::unique_ptr<TZeltaRegedit> named(OpenRegisterSessionToken(certificate));
    if (!named || !TZeltaFileIni_LockFileName(named->GetRegKeyName(), &lockName)) {
      ZLOG(ZLVL_ERROR, "Falha na OpenRegisterSessionToken\n");
      return false;
    }
  }
  TZeltaFileLock lock(lockName.Text());
  if (!lock.Held()) ZLOG(ZLVL_ERROR, "Falha ao travar o token salvo, LockName=[%s]\n", lockName.Text());
  TZeltaRegedit* store = OpenRegisterSessionToken(certificate);
  if (!store) {
    ZLOG(ZLVL_ERROR, "Falha na OpenRegisterSessionToken\n");
    return false;
  }
  const char* serial = certificate->SerialNumber.Text();
  bool result = true;
  TZeltaMemory stored;
  if (!store->QueryValue(kValueToken, REGEDIT_GROUP_DEFAULT, &stored) || stored.Count() == 0) {
    ZLOG(ZLVL_INFO, "Nenhum token salvo para remover, SerialNumber=[%s]\n", serial);
  } else if (stored.Count() != refused.Count() ||
             memcmp(stored.FileData, refused.FileData, static_cast<size_t>(refused.Count())) != 0) {
    // Another process stored a new approval after this token was read: that one is not refused.
    ZLOG(ZLVL_INFO, "Token salvo ja foi substituido, mantido, SerialNumber=[%s]\n", serial);
  } else {
    const char* file = store->GetRegKeyName();
    const int failure = !*file ? ENOENT : (unlink(file) == 0 ? 0 : errno);
    result = *file && (failure == 0 || failure == ENOENT);
    if (result)
      ZLOG(ZLVL_INFO, "Token salvo removido, SerialNumber=[%s]\n", serial);
    else
      ZLOG(ZLVL_ERROR, "Falha ao remover o token salvo, errno=[%d] SerialNumber=[%s]\n", failure, serial);
  }
  stored.Clear();
  delete store;
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}
