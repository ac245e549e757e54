// InterpretParamSTDIN: an argument vector made of preset values and of lines typed on standard
// input, for programs started by hand without a command line of their own.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Standard input's descriptor, or -1 when the process has none.
int StandardInput() {
  if (!stdin) return -1;
  int fd = fileno(stdin);
  return (fd >= 0 && fcntl(fd, F_GETFD) != -1) ? fd : -1;
}

// One line of standard input without its line end; false at the end of the input.
bool ReadLine(TZeltaMemory* line) {
  line->Clear();
  char* text = nullptr;
  size_t size = 0;
  ssize_t length = getline(&text, &size, stdin);
  bool read = length >= 0;
  if (read) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    read = line->Add(text, static_cast<uint64_t>(length));
  }
  if (text) {
    explicit_bzero(text, size);
    free(text);
  }
  return read;
}

}  // namespace

bool TZeltaRotPadroes::InterpretParamSTDIN(TZeltaMemoryList* list, int* count, char*** newArgv,
                                          const char* const* presetValues, const char* endLine) {
  ZTRACE();
  int input = StandardInput();
  if (!list || !count || !newArgv || input < 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NewArgv=[%p] stdin=[%d]\n", static_cast<void*>(newArgv), input);
    return false;
  }
  *count = 0;
  *newArgv = nullptr;
  list->Clear();
  for (const char* const* preset = presetValues; preset && *preset; ++preset)
    if (!list->Add(*preset, -1)) return false;

  TZeltaMemory line;
  for (;;) {
    printf("PARAM:%02d:", static_cast<int>(list->Count()));
    fflush(stdout);
    if (!ReadLine(&line)) break;
    if (endLine) {
      if (::strcmp(line.Text(), endLine) == 0) {
        ZLOG(ZLVL_INFO, "Encontrou strin da LineWatiForDone, encerrando parsing\n");
        break;
      }
    } else if (line.Count() == 0) {
      ZLOG(ZLVL_INFO, "Encontrou linha vazia, encerrando parsing\n");
      break;
    }
    // Added as text: an empty line still gets its one-byte block (the argument's NUL).
    if (!list->Add(line.Text(), static_cast<int64_t>(line.Count()))) return false;
    TZeltaMemory* added = list->GetItem(list->Count() - 1);
    ZLOG(ZLVL_INFO, "Adicionou NewArgument=[%p][%s]\n", static_cast<void*>(added), added ? added->Text() : "");
  }

  uint64_t total = list->Count();
  char** vector = static_cast<char**>(calloc(total + 1, sizeof(char*)));
  if (!vector) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar LocalNewArgv, count=[%d]\n", static_cast<int>(total));
    return false;
  }
  for (uint64_t i = 0; i < total; ++i) {
    TZeltaMemory* item = list->GetItem(i);
    vector[i] = item ? reinterpret_cast<char*>(item->FileData) : nullptr;
  }
  *newArgv = vector;
  *count = static_cast<int>(total);
  return true;
}
