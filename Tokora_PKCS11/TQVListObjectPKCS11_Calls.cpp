// The object operations of the Cryptoki entries: attribute reads and writes and the object
// search. The call frames resolve the handles and check the templates before these run.
#include <cstring>

#include "TQVListObjectPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TQVObjectPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

namespace {

// The entry line of an attribute call and the check of its arguments: CKR_OK or CKR_ARGUMENTS_BAD.
CK_RV BeginAttributeCall(const char* call, TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object,
                         CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] QVObjectPKCS11=[%p] pTemplate=[%p] ulCount=[%lu]>\n", call,
       static_cast<void*>(session), static_cast<void*>(object), static_cast<void*>(pTemplate),
       static_cast<unsigned long>(ulCount));
  // Only the object and the template are checked: the session is logged but may be null, and a
  // count of zero with a template passes.
  if (object && pTemplate) return CKR_OK;
  ZLOG(ZLVL_ERROR, "Parametros invalidos pTemplate=[%p] QVObjectPKCS11=[%p]\n", static_cast<void*>(pTemplate),
       static_cast<void*>(object));
  return CKR_ARGUMENTS_BAD;
}

}  // namespace

// Each entry is looked up among the object's rows, and through its SecondAttrib when the set has
// one. Example: three entries, where the second names a type the object lacks and the third has
// too small a buffer. The first is filled, the other two get CK_UNAVAILABLE_INFORMATION, and the
// call returns CKR_ATTRIBUTE_TYPE_INVALID.
CK_RV TQVListObjectPKCS11::C_GetAttributeValue(TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object,
                                               CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  ZTRACE();
  CK_RV result = BeginAttributeCall(__func__, session, object, pTemplate, ulCount);
  // Every entry is answered; the call reports the first entry that could not be.
  for (CK_ULONG i = 0; object && pTemplate && i < ulCount; ++i) {
    CK_ATTRIBUTE& entry = pTemplate[i];
    CK_RV entryResult = CKR_OK;
    str_TemplateConfig* row = nullptr;
    if (object->Attrib.GetConfigType(entry.type, 1, &row) != CKR_OK) {
      ZLOG(ZLVL_ERROR,
           "Não foi encontrato o attrib %s, defina na variavel TIV_SYSTEM_MANDATORY ou no TEMPLATE do tipo do objeto\n",
           GetAttributeTypeDesc(entry.type));
      entryResult = CKR_ATTRIBUTE_TYPE_INVALID;
    } else if (object->Attrib.Sensitive && IsSensitiveKeyPart(entry.type)) {
      // Reached only when the object's Sensitive flag is set and the type is one of the private
      // key parts that IsSensitiveKeyPart lists; the other attributes of a sensitive object are
      // still returned.
      ZLOG(ZLVL_ERROR, "Atributo sensivel %s\n", GetAttributeTypeDesc(entry.type));
      entryResult = CKR_ATTRIBUTE_SENSITIVE;
    } else {
      // A row that holds no value reads as length 0, so such an entry succeeds with ulValueLen 0
      // and nothing is copied.
      const uint64_t length = row->value ? row->length : 0;
      // A size query: with pValue null the caller learns the stored length and no value is copied,
      // which is the first half of the usual two-call pattern.
      if (!entry.pValue) {
        entry.ulValueLen = length;
        ZLOG(ZLVL_TRACE, "Retornando apenas ulValueLen=[%d] '%s'\n", static_cast<int>(length),
             GetAttributeTypeDesc(entry.type));
      } else if (entry.ulValueLen < length) {
        ZLOG(ZLVL_ERROR, "Buffer pequeno %s ulValueLen=[%lu] esperado=[%llu]\n", GetAttributeTypeDesc(entry.type),
             static_cast<unsigned long>(entry.ulValueLen), static_cast<unsigned long long>(length));
        entryResult = CKR_BUFFER_TOO_SMALL;
      } else {
        if (length) memcpy(entry.pValue, row->value, length);
        entry.ulValueLen = length;
      }
    }
    if (entryResult != CKR_OK) {
      entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      // Later failures do not replace the first error code, though their entries are still marked
      // unavailable.
      if (result == CKR_OK) result = entryResult;
    }
  }
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

// Writes the entries in order as host writes, so read-only rows are refused and written rows are
// marked; a type the object lacks gives CKR_ATTRIBUTE_TYPE_INVALID. The loop stops at the first
// failure, and the entries already written keep their new values.
CK_RV TQVListObjectPKCS11::C_SetAttributeValue(TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object,
                                               CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  ZTRACE();
  CK_RV result = BeginAttributeCall(__func__, session, object, pTemplate, ulCount);
  // When BeginAttributeCall fails the loop never runs, so a null object or template is not
  // dereferenced.
  for (CK_ULONG i = 0; result == CKR_OK && i < ulCount; ++i) {
    result = object->Attrib.SetValue(pTemplate[i].type, pTemplate[i].pValue, pTemplate[i].ulValueLen, 1, 0);
    if (result != CKR_OK)
      ZLOG(ZLVL_ERROR, "Falha ao gravar %s result=[%d]\n", GetAttributeTypeDesc(pTemplate[i].type),
           static_cast<int>(result));
  }
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

// Copies the template into the search state and starts the search at the first object. A null
// template with ulCount 0 keeps an empty template, which HasThisTemplate matches against every
// object.
CK_RV TQVListObjectPKCS11::C_FindObjectsInit(TQVFindStatePKCS11* find, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s find=[%p] pTemplate=[%p] ulCount=[%lu]>\n", __func__, static_cast<void*>(find),
       static_cast<const void*>(pTemplate), static_cast<unsigned long>(ulCount));
  CK_RV result = CKR_OK;
  if (!find || (!pTemplate && ulCount > 0)) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, find=[%p] pTemplate=[%p] ulCount=[%lu]\n", static_cast<void*>(find),
         static_cast<const void*>(pTemplate), static_cast<unsigned long>(ulCount));
    result = CKR_ARGUMENTS_BAD;
  } else if (find->IsFindActive) {
    ZLOG(ZLVL_ERROR, "Ja foi inicialziado uma Busca, Find_Started=[%d]\n", find->IsFindActive);
    result = CKR_OPERATION_ACTIVE;
  } else {
    // Drops any template left from an earlier search before the new one is loaded.
    find->TemplateFind.Clear();
    if (pTemplate && ulCount && !find->TemplateFind.LoadTemplate(pTemplate, ulCount)) {
      ZLOG(ZLVL_ERROR, "Falha ao armazenar template para busca\n");
      result = CKR_GENERAL_ERROR;
    }
    // The copy must say exactly what the caller asked for.
    for (CK_ULONG i = 0; result != CKR_GENERAL_ERROR && pTemplate && i < ulCount; ++i) {
      const CK_ATTRIBUTE& asked = pTemplate[i];
      const CK_ATTRIBUTE& kept = find->TemplateFind.pTemplate[i];
      // An entry without a value must be kept with a null pValue, and HasThisTemplate then skips
      // it as a wildcard.
      bool askedEmpty = !asked.pValue || asked.ulValueLen == 0;
      bool same = kept.type == asked.type &&
                  (askedEmpty ? kept.pValue == nullptr
                              : kept.ulValueLen == asked.ulValueLen && memcmp(kept.pValue, asked.pValue, asked.ulValueLen) == 0);
      if (!same) {
        ZLOG(ZLVL_ERROR, "Falha no Find_Template, valores invalidos '%s'\n", GetAttributeTypeDesc(asked.type));
        ZDUMP_HEX(ZLVL_ERROR, "RECEBIDO", asked.pValue, askedEmpty ? 0 : static_cast<int64_t>(asked.ulValueLen));
        ZDUMP_HEX(ZLVL_ERROR, "SALVO", kept.pValue, static_cast<int64_t>(kept.ulValueLen));
        result = CKR_GENERAL_ERROR;
      }
    }
    if (result == CKR_OK) {
      find->IsFindActive = 1;
      find->Find_Index = 0;
    } else {
      // On any failure the kept template is dropped and IsFindActive stays 0, so the caller must
      // start over with C_FindObjectsInit.
      find->TemplateFind.Clear();
    }
  }
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

// Continues the scan from Find_Index, so successive calls hand out the remaining matches in list
// order. Example: five objects, of which indexes 1 and 3 match, and ulMaxObjectCount 2. The first
// call returns both and leaves Find_Index at 4; the next call returns count 0 and leaves
// Find_Index at 5.
CK_RV TQVListObjectPKCS11::C_FindObjects(TQVFindStatePKCS11* find, CK_OBJECT_HANDLE* phObject,
                                         CK_ULONG ulMaxObjectCount, CK_ULONG* pulObjectCount) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s find=[%p] phObject=[%p] ulMaxObjectCount=[%lu] pulObjectCount=[%p]>\n", __func__,
       static_cast<void*>(find), static_cast<void*>(phObject), static_cast<unsigned long>(ulMaxObjectCount),
       static_cast<void*>(pulObjectCount));
  CK_RV result = CKR_OK;
  CK_ULONG found = 0;
  if (!find || !find->IsFindActive) {
    ZLOG(ZLVL_ERROR, "Não foi inicializado a Busca, Find_Started=[%d]\n", find ? find->IsFindActive : 0);
    result = CKR_OPERATION_NOT_INITIALIZED;
  } else if (!phObject || ulMaxObjectCount == 0 || !pulObjectCount) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, ulMaxObjectCount=[%d] pulObjectCount=[%p]\n",
         static_cast<int>(ulMaxObjectCount), static_cast<void*>(pulObjectCount));
    result = CKR_ARGUMENTS_BAD;
  }
  // The loop tests result first, so a null find or bad arguments caught above never reach the
  // dereferences below.
  while (result == CKR_OK && found < ulMaxObjectCount && find->Find_Index < Count()) {
    TQVObjectPKCS11* object = GetObject(find->Find_Index);
    if (!object) {
      ZLOG(ZLVL_ERROR, "Foi encontrado QVObjectPKCS11 igual a nulo\n");
      ++find->Find_Index;
      result = CKR_GENERAL_ERROR;
      break;
    }
    ZLOG(ZLVL_TRACE, "Validando Find_Index=[%d]: SerialNumber=[%s]\n", static_cast<int>(find->Find_Index),
         object->Attrib.SerialNumber.GetResultHexAscii());
    CK_RV match = object->Attrib.HasThisTemplate(find->TemplateFind.pTemplate, find->TemplateFind.Count);
    // The index moves past the object before the match is judged, so an object that failed is not
    // visited again by the next call.
    ++find->Find_Index;
    // CKR_DATA_INVALID is how HasThisTemplate reports a non-match; any other code that is not
    // CKR_OK ends the call as an error.
    if (match == CKR_DATA_INVALID) continue;
    if (match != CKR_OK) {
      result = match;
      break;
    }
    uint64_t handle = 0;
    if (!PlatListObjectPKCS11.SetHandle(object, &handle)) {
      ZLOG(ZLVL_ERROR, "Falha na SetHandle, phObject=[%p] QVObjectPKCS11=[%p]\n", static_cast<void*>(phObject),
           static_cast<void*>(object));
      result = CKR_GENERAL_ERROR;
      break;
    }
    phObject[found++] = static_cast<CK_OBJECT_HANDLE>(handle);
    ZLOG(ZLVL_TRACE, "Objeto Valido na Pesquisa Find_Index=[%d] qtdObjectAdd=[%d] ulMaxObjectCount=[%d] Count=[%d]\n",
         static_cast<int>(find->Find_Index), static_cast<int>(found), static_cast<int>(ulMaxObjectCount),
         static_cast<int>(Count()));
  }
  // On error *pulObjectCount is left as it was, even if some handles were already written to
  // phObject.
  if (result == CKR_OK) {
    ZLOG(ZLVL_TRACE, "Encontrado qtdObjectAdd=[%d]\n", static_cast<int>(found));
    *pulObjectCount = found;
  }
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

CK_RV TQVListObjectPKCS11::C_FindObjectsFinal(TQVFindStatePKCS11* find) {
  ZTRACE();
  CK_RV result = CKR_OK;
  // Only a search that C_FindObjectsInit started can be finished; a second Final, or one with no
  // search started, gets CKR_OPERATION_NOT_INITIALIZED.
  if (!find || !find->IsFindActive) {
    ZLOG(ZLVL_ERROR, "Não foi inicializado a Busca, Find_Started=[%d]\n", find ? find->IsFindActive : 0);
    result = CKR_OPERATION_NOT_INITIALIZED;
  } else {
    find->Reset();
  }
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}
