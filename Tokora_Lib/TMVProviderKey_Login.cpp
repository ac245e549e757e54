// TMVProviderKey: the login decision (a stored access token, else the approval) and the approval
// itself: a version check against the provider on the caller's thread, then the push approval in
// Tokora_AUX, which writes the token store that the key reads afterwards.
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Texts of the error window (ISO-8859-1).
const char kTextRefused[] = "A solicita\xE7\xE3o foi rejeitada por outro dispositivo.";
const char kTextExpired[] = "A solicita\xE7\xE3o expirou sem resposta.";
const char kTextRevoked[] = "O certificado est\xE1 revogado ou fora da validade.";
const char kTextInternal[] = "A solicita\xE7\xE3o foi cancelada por um erro interno [%d].";

void ProductName(TZeltaMemory* out) { TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), out); }

// A failed request told to the user: the provider's own message, else that it could not be reached
// (also when it answered without a message of its own).
const char* ProviderFailureText(const TMVConex& conex) {
  return conex.Request_MsgFromProvider && conex.Request_MsgErro.Count() > 0 ? conex.Request_MsgErro.Text()
                                                                             : TMVConex_TextNoConnection;
}

}  // namespace

void TMVProviderKey::ClearLastOperation() {
  LastDataEncryptDecrypt.Clear();
  LastRequest = TLastRequest{};
}

uint32_t TMVProviderKey::VerifyLogin(bool HasFlagCryptSilent, uint32_t dwFlags) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s HasFlagCryptSilent=[%d] dwFlags=[0x%X]>\n", __func__, HasFlagCryptSilent ? 1 : 0, dwFlags);
  uint32_t result = MV_NTE_OK;
  LoginSilent = (HasFlagCryptSilent || (dwFlags & MV_NCRYPT_SILENT_FLAG) != 0) ? 1 : 0;
  if (KeyType != 1) {
    ZLOG(ZLVL_ERROR, "KeyType=[%d] não foi implementada\n", static_cast<int>(KeyType));
    result = MV_NTE_SYS_ERR;
  } else if (mvClient == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
    result = MV_NTE_SYS_ERR;
  } else {
    VerifyLogin_LoadLocalToken(CertificateKey);
    if (mvClient->Conex.TokenSign.HasToken) {
      ZLOG(ZLVL_TRACE, "</%s result=[0x%X] token salvo>\n", __func__, result);
      return MV_NTE_OK;
    }
    if (LoginSilent) {
      ZLOG(ZLVL_ERROR, "Não é possive executar em com a flag, 'NCRYPT_SILENT_FLAG' dwFlags=[0x%X]\n", dwFlags);
      result = MV_NTE_SILENT_CONTEXT;
    } else {
      result = PromptUser("");
    }
  }
  if (result != MV_NTE_OK) ClearLastOperation();
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X]>\n", __func__, result);
  return result;
}

uint32_t TMVProviderKey::RenewLogin() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s LoginSilent=[%d]>\n", __func__, LoginSilent);
  uint32_t result;
  if (LoginSilent) {
    ZLOG(ZLVL_ERROR, "Token recusado e nao e possivel pedir nova autorizacao com a flag 'NCRYPT_SILENT_FLAG'\n");
    result = MV_NTE_SILENT_CONTEXT;
  } else {
    result = PromptUser("");
    // The approval stored a new token: it must also be the one in use.
    if (result == MV_NTE_OK && (mvClient == nullptr || !mvClient->Conex.TokenSign.HasToken)) {
      ZLOG(ZLVL_ERROR, "Nenhum token salvo apos a autorizacao\n");
      result = MV_NTE_FAIL;
    }
  }
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X]>\n", __func__, result);
  return result;
}

uint32_t TMVProviderKey::PromptUser(const char* pszOperation) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s pszOperation=[%s]>\n", __func__, pszOperation ? pszOperation : "");
  uint32_t result = MV_NTE_FAIL;
  TZeltaMemory productName;
  int resultAux = 0;

  if (KeyType != 1) {
    ZLOG(ZLVL_ERROR, "KeyType=[0x%X] não foi implementada\n", KeyType);
    result = MV_NTE_SYS_ERR;
    goto done;
  }
  if (mvClient == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
    result = MV_NTE_SYS_ERR;
    goto done;
  }
  ProductName(&productName);
  // On this thread, not the client root's job thread: the approval waits for its outcome.
  if (!mvClient->Load_VersionCheck_Thread(&mvClient->Identify)) {
    ZLOG(ZLVL_ERROR, "CRIAR AQUI TELA DE ERRO, Request_TokenSocket, Request_CodErro=[%d], Request_MsgErro=[%s]\n",
         static_cast<int>(mvClient->Conex.Request_CodErro), mvClient->Conex.Request_MsgErro.Text());
    // Told, not only logged: the host only learns that the signature failed.
    ShowMessageError(false, productName.Text(), ProviderFailureText(mvClient->Conex));
    result = MV_NTE_SYS_ERR;
    goto done;
  }
  // No signature while a newer version exists: the update window tells the user why and offers
  // it (started, not awaited: the host gets its answer at once).
  if (mvClient->NewVersion) {
    ZLOG(ZLVL_INFO, "Nova versão disponivel, a assinatura não será feita\n");
    mvAppGlobal_CheckInstance(0, "OPEN_TOINSTALL");
    result = MV_NTE_SYS_ERR;
    goto done;
  }

  resultAux = ShowRequestPin(CertificateKey);
  switch (resultAux) {
    case 0:
      VerifyLogin_LoadLocalToken(CertificateKey);
      result = MV_NTE_OK;
      break;
    case MV_AUX_REFUSED:
      ShowMessageError(false, productName.Text(), kTextRefused);
      result = MV_NTE_USER_CANCELLED;
      break;
    case MV_AUX_EXPIRED:
      ShowMessageError(false, productName.Text(), kTextExpired);
      result = MV_NTE_USER_CANCELLED;
      break;
    case MV_AUX_UNREACHABLE:
      ShowMessageError(false, productName.Text(), TMVConex_TextNoConnection);
      result = MV_NTE_SYS_ERR;
      break;
    case MV_AUX_CLOSED:
      ZLOG(ZLVL_INFO, "Requisição do TokenSign foi cancelado pelo Usuario\n");
      result = MV_NTE_USER_CANCELLED;
      break;
    case MV_AUX_CERT_INVALID:
      ShowMessageError(false, productName.Text(), kTextRevoked);
      result = MV_NTE_FAIL;
      break;
    default: {
      TZeltaMemory info;
      info.AddFormat(kTextInternal, resultAux);
      ShowMessageError(false, productName.Text(), info.Text());
      result = MV_NTE_FAIL;
      break;
    }
  }

done:
  if (result != MV_NTE_OK) ClearLastOperation();
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X]>\n", __func__, result);
  return result;
}
