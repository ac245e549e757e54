// The grids' cells. They are asked for at every layout, on the painting thread under the form's
// update lock; the lists they read are replaced only by jobs, while the grids have no rows. Every
// text comes from outside (certificates, the provider) and goes in as text, converted to the
// toolkit's ISO-8859-1 with its control characters replaced.
#include "ROvuraVovozav.h"
#include "TFormMain.h"
#include "TMVGlobals.h"
#include "TZeltaCertificate.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIGridText.h"

namespace {

// A cell shows one line; longer texts are cut (the cell clips what does not fit anyway).
const uint64_t kCellTextBytes = 256;

bool IsEndEntity(TZeltaCertificate* certificate) {
  return certificate != nullptr && certificate->RoleFromContent() == CERT_ROLE_END_ENTITY;
}

// The row-th end-entity certificate of the store list, or null.
TZeltaCertificate* CertificateOfRow(int row) {
  if (mvClient == nullptr || row < 0) return nullptr;
  int seen = 0;
  for (unsigned long i = 0; i < mvClient->ListCertStore.Count(); ++i) {
    TZeltaCertificate* certificate = mvClient->ListCertStore.Get(i);
    if (!IsEndEntity(certificate)) continue;
    if (seen == row) return certificate;
    ++seen;
  }
  return nullptr;
}

void CutCell(TZeltaMemory* Value) {
  if (Value->Count() <= kCellTextBytes) return;
  TZeltaMemory cut;
  cut.Add(Value->Text(), kCellTextBytes);
  Value->Clear();
  Value->Add(&cut);
}

// A text the client already keeps in ISO-8859-1.
void SetCellLatin1(TZeltaMemory* Value, const TZeltaMemory& text) {
  Value->Clear();
  Value->Add(text.Text());
  TZeltaGUIGrid_ReplaceControlCharacters(Value);
  CutCell(Value);
}

// A text in UTF-8; one that is not (an older certificate's name) is shown byte for byte.
void SetCellUTF8(TZeltaMemory* Value, const TZeltaMemory& text) {
  if (!TZeltaGUIGrid_SetValueUTF8(Value, text.Text())) {
    SetCellLatin1(Value, text);
    return;
  }
  CutCell(Value);
}

}  // namespace

uint32_t TFormMain_CertificateRows() {
  if (mvClient == nullptr) return 0;
  uint32_t rows = 0;
  for (unsigned long i = 0; i < mvClient->ListCertStore.Count(); ++i)
    if (IsEndEntity(mvClient->ListCertStore.Get(i))) ++rows;
  return rows;
}

void GridCertificate_OnGetValue(TZeltaGUIGridColum* /*Colum*/, int ColumnIndex, int Row, TZeltaMemory* Value) {
  if (Value == nullptr) return;
  Value->Clear();
  TZeltaCertificate* certificate = CertificateOfRow(Row);
  if (certificate == nullptr) return;
  switch (ColumnIndex) {
    case 0:
      SetCellUTF8(Value, certificate->SubjectName);
      break;
    case 1:
      SetCellLatin1(Value, certificate->SerialNumber);
      break;
    case 2:
      SetCellLatin1(Value, certificate->NotAfter);
      break;
    default:
      break;
  }
}

void tabDispositivos_GrdListOnGetValue(TZeltaGUIGridColum* /*Colum*/, int ColumnIndex, int Row, TZeltaMemory* Value) {
  if (Value == nullptr) return;
  Value->Clear();
  if (mvClient == nullptr || Row < 0) return;
  TDispositivo* device = mvClient->ListDispositivos.Get(static_cast<uint64_t>(Row));
  if (device == nullptr) return;
  switch (ColumnIndex) {
    case 0:
      SetCellUTF8(Value, device->IMEI);
      break;
    case 1:
      SetCellLatin1(Value, device->Nome);
      break;
    case 2:
      SetCellLatin1(Value, device->Apelido);
      break;
    case 3:
      SetCellLatin1(Value, device->DataAssociacao);
      break;
    default:
      break;
  }
}
