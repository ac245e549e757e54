// The user's mobile devices: one record per device and the owning list.
#include "TMVDispositivo.h"

#include <new>

#include "TZeltaDateTime.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

// ---- TDispositivo ----

TDispositivo::TDispositivo() {}

// Destruction empties the four texts.
TDispositivo::~TDispositivo() { Clear(); }

void TDispositivo::Clear() {
  IMEI.Clear();
  Nome.Clear();
  DataAssociacao.Clear();
  Apelido.Clear();
}

// Each field is filled independently, and result is the AND of all of them. Example: an unreadable
// date leaves DataAssociacao empty and returns false, while IMEI and both names are still set.
bool TDispositivo::SetInfo(const char* SetIMEI, const char* SetNome, const char* SetDataAssociacao,
                           const char* SetApelido) {
  ZTRACE();
  Clear();
  bool result = true;
  TZeltaRotPadroes& rp = QVRP;
  if (SetIMEI != nullptr) result = IMEI.Add(SetIMEI) && result;
  // A failed conversion leaves Nome empty rather than holding partial text.
  if (SetNome != nullptr && !rp.UTF8ToMemory(SetNome, &Nome)) {
    Nome.Clear();
    result = false;
  }
  if (SetDataAssociacao != nullptr) {
    TZeltaDateTime date;
    // The date is parsed first and then rewritten by GetDataHora; text that cannot be parsed is
    // never stored.
    if (date.SetDateTime(SetDataAssociacao)) {
      result = DataAssociacao.Add(date.GetDataHora(true, true, false)) && result;
    } else {
      ZLOG(ZLVL_ERROR, "Falha ao ler a data de associacao=[%s]\n", SetDataAssociacao);
      result = false;
    }
  }
  if (SetApelido != nullptr && !rp.UTF8ToMemory(SetApelido, &Apelido)) {
    Apelido.Clear();
    result = false;
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

// ---- TListDispositivos ----

TListDispositivos::TListDispositivos() {}

TListDispositivos::~TListDispositivos() { Clear(); }

bool TListDispositivos::Add(TDispositivo* record) {
  if (record == nullptr) return false;
  return List.Add(record);
}

// A failed allocation returns null. A record the list refuses is deleted, so the caller only ever
// receives a record the list owns.
TDispositivo* TListDispositivos::AddNewDisp() {
  TDispositivo* record = new (std::nothrow) TDispositivo;
  if (record == nullptr) return nullptr;
  if (!Add(record)) {
    delete record;
    return nullptr;
  }
  return record;
}

// Out-of-range indexes return null instead of reaching the list.
TDispositivo* TListDispositivos::Get(uint64_t index) {
  if (index >= List.Count()) return nullptr;
  return static_cast<TDispositivo*>(List.GetItem(index));
}

uint64_t TListDispositivos::Count() { return List.Count(); }

// The list owns its records: each one is deleted here before the list is emptied.
bool TListDispositivos::Clear() {
  for (uint64_t i = 0; i < List.Count(); ++i) delete static_cast<TDispositivo*>(List.GetItem(i));
  return List.Clear(false);
}
