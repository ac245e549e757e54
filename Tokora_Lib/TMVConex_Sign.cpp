// TMVConex signature request: every padded block of a list goes to the provider's HSM under its
// id; the answer must give back exactly one signature of the key's length for each id.
#include "TMVConex.h"
#include "TMVConexLimits.h"
#include "TMVConex_Internal.h"
#include "TMVSignHash.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// The signature service's answer to an access token it does not take.
const int32_t kStatusUnauthorized = 401;

// The "hashes" array of the request; false when an item is missing or its id cannot be made.
bool BuildHashes(TListSignHash* list, const char* alias, TZeltaJSON* hashes) {
  // Set before any element is added, so it applies to the whole "hashes" array.
  hashes->UseScapeUnicode = 1;
  // The first bad item stops the loop and the caller sends nothing, so the provider never gets a
  // partial list.
  for (uint64_t n = 0; n < list->Count(); ++n) {
    TDataEncryptDecrypt* item = list->Get(n);
    if (item == nullptr || item->DataValuePadded.Count() == 0) {
      ZLOG(ZLVL_ERROR, "Item invalido na listSignHash, index=[%u] item=[%p]\n", static_cast<unsigned>(n),
           static_cast<void*>(item));
      return false;
    }
    // The id is computed from the item's index n. It is the key ApplySignatures later uses to
    // match each answer entry back to its item.
    if (!item->ComputeHashID(static_cast<uint32_t>(n))) {
      // Token file comments removed: only the signature, device, globals and hash files remain.
      ZLOG(ZLVL_ERROR, "Falha no ComputeHashID, index=[%u]\n", static_cast<unsigned>(n));
      return false;
    }
    // Each element carries the item's id, the same alias for every element, and the padded block
    // in Base64. The digest is not sent on its own.
    if (!hashes->NewArray() || !hashes->Add("id", item->HashID.Text()) || !hashes->Add("alias", alias) ||
        !hashes->Add("hash", item->DataValuePaddedBase64.Text())) {
      ZLOG(ZLVL_ERROR, "Falha ao montar o item do hashes, index=[%u]\n", static_cast<unsigned>(n));
      return false;
    }
  }
  return true;
}

// Applies the "signatures" array to the items: each id of the list exactly once, each signature
// exactly as long as its padded block (the key length).
bool ApplySignatures(TZeltaJSON* signatures, TListSignHash* list) {
  // Each answer element must hold both "id" and "raw_signature". One incomplete element fails the
  // whole answer.
  for (uint64_t k = 0; k < signatures->GetQtdArray(); ++k) {
    const char* id = TMVConex_MemberText(signatures, k, "id");
    const char* raw = TMVConex_MemberText(signatures, k, "raw_signature");
    if (id == nullptr || raw == nullptr) {
      ZLOG(ZLVL_ERROR, "N\xC3\xA3o foi encontrado objetos esperados, valID=[%p], valRawSignature=[%p]\n",
           static_cast<const void*>(id), static_cast<const void*>(raw));
      return false;
    }
    // An id that is not in the list means the answer does not belong to this request.
    TDataEncryptDecrypt* item = list->GetFromHashID(id);
    if (item == nullptr) {
      ZLOG(ZLVL_ERROR, "N\xC3\xA3o foi encontrado o Objeto com HasID=[%s]\n", id);
      return false;
    }
    // The list was cleared of signatures before the request, so an item already marked signed
    // means its id appeared earlier in this same answer.
    if (item->IsSigned) {
      ZLOG(ZLVL_ERROR, "Objeto HasID=[%s] j\xC3\xA1 foi assinado, lista duplicada\n", id);
      return false;
    }
    if (!item->LoadDataResultBase64(raw)) {
      ZLOG(ZLVL_ERROR, "Falha no decode do raw_signature do Objeto HasID=[%s]\n", id);
      return false;
    }
    // Example: a 2048-bit key gives a 256-byte padded block, so the decoded signature must be
    // exactly 256 bytes. Both 255 and 257 fail.
    if (item->DataResult.Count() != item->DataValuePadded.Count()) {
      ZLOG(ZLVL_ERROR, "Assinatura de tamanho invalido, HasID=[%s] tamanho=[%llu] esperado=[%llu]\n", id,
           static_cast<unsigned long long>(item->DataResult.Count()),
           static_cast<unsigned long long>(item->DataValuePadded.Count()));
      return false;
    }
  }
  // Catches answers that are short of entries. Example: 3 items and 2 valid signatures pass the
  // first loop, but the third item is still unsigned here and the call fails.
  for (uint64_t n = 0; n < list->Count(); ++n) {
    TDataEncryptDecrypt* item = list->Get(n);
    if (item == nullptr || !item->IsSigned) {
      ZLOG(ZLVL_ERROR, "Assinatura ausente na resposta, index=[%u] HasID=[%s]\n", static_cast<unsigned>(n),
           item ? item->HashID.Text() : "");
      return false;
    }
  }
  return true;
}

// The largest signature answer for a request of count hashes.
uint64_t SignatureAnswerLimit(uint64_t count) {
  // most is the largest count for which base + count * per-hash cannot wrap a uint64_t. Clamping
  // count to it keeps the limit from overflowing for any list size.
  const uint64_t most = (UINT64_MAX - MV_MAX_ANSWER_SIGNATURE_BASE) / MV_MAX_ANSWER_SIGNATURE_PER_HASH;
  return MV_MAX_ANSWER_SIGNATURE_BASE + (count < most ? count : most) * MV_MAX_ANSWER_SIGNATURE_PER_HASH;
}

}  // namespace

// The flag lets the caller tell a refused token apart from other failures. The stored token is
// removed only while it still equals the one just refused.
void TMVConex::RefuseTokenSign(TZeltaCertificate* certificate) {
  // A refused token stays refused: kept in the store it would block every signature until its
  // "Timer" passed.
  ZLOG(ZLVL_ERROR, "Token de acesso recusado pelo servico de assinatura, removendo o token salvo, SerialNumber=[%s]\n",
       certificate->SerialNumber.Text());
  IsTokenSignRefused = 1;
  // Must run before TokenSign.Clear(), because DropSessionToken compares the stored token with
  // TokenSign.TokenValue. A failed removal is only logged.
  if (!DropSessionToken(certificate, TokenSign.TokenValue))
    ZLOG(ZLVL_ERROR, "Falha ao remover o token salvo, SerialNumber=[%s]\n", certificate->SerialNumber.Text());
  TokenSign.Clear();
}

// IsEncrypt is only logged here. Every failure jumps to done with result false, so the list is
// never left half-signed.
bool TMVConex::Request_EncryptDecrypt(TListSignHash* list, bool IsEncrypt, const char* HashAlias) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s listSignHash=[%p] IsEncrypt=[%d] HashAlias=[%s]>\n", __func__, static_cast<void*>(list),
       IsEncrypt ? 1 : 0, HashAlias ? HashAlias : "");
  Request_Clear();
  // Reset at the start so the flag reports only this request's outcome.
  IsTokenSignRefused = 0;
  bool result = false;
  TModAppConfig* config = nullptr;
  TZeltaMemory header;
  TZeltaJSON hashes, body, msgReturn, content, signatures;
  const char* contentText = nullptr;
  const char* signaturesText = nullptr;
  TZeltaCertificate* certificate = TokenSocket.Certificate;

  if (list == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, listSignHash=[%p]\n", static_cast<void*>(list));
    goto done;
  }
  // Clearing old signatures first is what lets ApplySignatures treat an already-signed item as a
  // duplicate.
  list->ClearSignature();
  // The token is checked before anything is built; a failed check sends nothing.
  if (!Request_CheckTokenCode(false, true, true)) {
    ZLOG(ZLVL_ERROR, "Erro ao Verificar o TOKEN na Request_EncryptDecrypt\n");
    goto done;
  }
  // The serial number is sent as "certificate_alias", so an empty one stops the request.
  if (certificate == nullptr || certificate->SerialNumber.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, TokenSocket.Certificate=[%p] sem SerialNumber\n",
         static_cast<void*>(certificate));
    goto done;
  }
  if (list->Count() == 0) {
    ZLOG(ZLVL_ERROR, "N\xC3\xA3o foi encontrado nenhuma item na listSignHash->Count()=[%d]\n",
         static_cast<int>(list->Count()));
    goto done;
  }
  if ((config = TMVConex_Config(__func__)) == nullptr) goto done;
  // A null HashAlias is sent as an empty alias.
  if (!BuildHashes(list, HashAlias ? HashAlias : "", &hashes)) goto done;
  if (!body.Add("certificate_alias", certificate->SerialNumber.Text()) || !body.Add("hashes", &hashes, true) ||
      !body.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha no EncodeJSON do dataSend\n");
    goto done;
  }
  // Without a sign token there is no Authorization header, so the request is not sent.
  if (TokenSign.TokenValue.Count() == 0 || !header.AddFormat("Authorization: Bearer %s", TokenSign.TokenValue.Text()))
    goto done;
  // The reply limit grows with the number of hashes. It is set again before each request.
  ConexHTTP.MaxReplyBytes = SignatureAnswerLimit(list->Count());
  if (!ConexHTTP.Request(true, config->URL_SignHash.Text(), &body, &msgReturn, &header, CAFile())) {
    ZLOG(ZLVL_ERROR, "Falha no request do 'URL_SignHash', HttpCodeResponse=[%d]\n", ConexHTTP.HttpCodeResponse);
    // An HTTP 401 means the service refused the token itself, so the token is dropped rather than
    // kept for retries.
    if (ConexHTTP.HttpCodeResponse == kStatusUnauthorized) RefuseTokenSign(certificate);
    goto done;
  }
  if (!Request_CheckReturn(&msgReturn, nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha na rotina Request_CheckReturn do URL_SignHash\n");
    // The service can also report 401 inside an HTTP reply that succeeded; that case drops the
    // token too.
    if (Request_CodErro == static_cast<uint64_t>(kStatusUnauthorized)) RefuseTokenSign(certificate);
    goto done;
  }
  if ((contentText = TMVConex_MemberText(&msgReturn, 0, "content")) == nullptr) {
    ZLOG(ZLVL_ERROR,
         "N\xC3\xA3o foi encontrato as informa\xC3\xA7\xC3\xB5"
         "es do 'CONTENT' do URL_SignHash\n");
    goto done;
  }
  // "content" is JSON carried as text inside the answer. It is parsed again and must hold exactly
  // one element.
  if (!content.LoadFromMemory(contentText) || content.GetQtdArray() != 1) {
    ZLOG(ZLVL_ERROR, "N\xC3\xA3o foi possivel fazer o parse do 'CONTENT' do URL_SignHash\n");
    goto done;
  }
  if ((signaturesText = TMVConex_MemberText(&content, 0, "signatures")) == nullptr) {
    ZLOG(ZLVL_ERROR, "N\xC3\xA3o foi possivel recuperar o campo signatures\n");
    goto done;
  }
  // "signatures" is again JSON text nested inside content, so it needs a third parse.
  if (!signatures.LoadFromMemory(signaturesText)) {
    ZLOG(ZLVL_ERROR, "N\xC3\xA3o foi possivel fazer o parse do dataSignatures\n");
    goto done;
  }
  // The result now depends only on every answer entry matching an item and every item ending up
  // signed.
  result = ApplySignatures(&signatures, list);

done:
  // A half-applied answer must not look signed to anyone.
  if (!result && list != nullptr) list->ClearSignature();
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

// Wraps a single item in a temporary list so it goes through the same request path.
bool TMVConex::Request_EncryptDecrypt(TDataEncryptDecrypt* item, bool IsEncrypt, const char* HashAlias) {
  ZTRACE();
  // Clears the previous request's state on this early failure, as the list version does at its
  // start.
  if (item == nullptr) {
    Request_Clear();
    ZLOG(ZLVL_ERROR, "Parametro Invalido, dataEncryptDecrypt=[%p]\n", static_cast<void*>(item));
    return false;
  }
  // A borrowing list: the item stays the caller's.
  TListSignHash list;
  list.ClearInDestroy = 0;
  if (!list.Add(item)) {
    Request_Clear();
    ZLOG(ZLVL_ERROR, "Falha ao montar a listSignHash do item\n");
    return false;
  }
  // The signature lands in the caller's item, because the list only borrows it.
  return Request_EncryptDecrypt(&list, IsEncrypt, HashAlias);
}
