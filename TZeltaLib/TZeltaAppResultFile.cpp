// The result file named by QV_ENABLE_STDOUT: one JSON object with the integer "ResultCode",
// written as an array ([{"ResultCode":N}]) for the program that started this one.
#include "TZeltaAppSteps.h"
#include "TZeltaJSON.h"

bool TZeltaAPP_SaveResultFile(const char* fileName, int result) {
  TZeltaJSON jsonOutput;
  if (!jsonOutput.Add("ResultCode", result)) return false;
  if (!jsonOutput.EncodeJSON(true)) return false;
  return jsonOutput.SaveToFile(fileName);
}
