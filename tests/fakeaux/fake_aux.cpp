// A stand-in for Tokora_AUX in tests: it records the action and data it was started with and ends
// with the result code the test asks for, without showing anything.
//
//   TOKORA_FAKE_AUX_RECORD     file that gets one line per run: "<ParamAction>\t<ParamHashInfo>"
//                              (no tab when ParamHashInfo was not set)
//   TOKORA_FAKE_AUX_RESULT     the "ResultCode" answered; unset: no answer at all
//   TOKORA_FAKE_AUX_COPY_FROM  with TOKORA_FAKE_AUX_COPY_TO: a "PUSH" answered with 0 copies this
//   TOKORA_FAKE_AUX_COPY_TO    file there first, as the approval writes the token store
//   QV_ENABLE_STDOUT           the result file of the program that started us
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool WriteAll(const char* path, const std::string& text, bool append) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return close(fd) == 0;
}

bool ReadAll(const char* path, std::string* text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof(buffer))) > 0) text->append(buffer, static_cast<size_t>(got));
  close(fd);
  return got == 0;
}

}  // namespace

int main() {
  const char* action = getenv("ParamAction");
  const char* data = getenv("ParamHashInfo");
  const char* record = getenv("TOKORA_FAKE_AUX_RECORD");
  const char* result = getenv("TOKORA_FAKE_AUX_RESULT");
  const char* copyFrom = getenv("TOKORA_FAKE_AUX_COPY_FROM");
  const char* copyTo = getenv("TOKORA_FAKE_AUX_COPY_TO");
  const char* resultFile = getenv("QV_ENABLE_STDOUT");

  if (record != nullptr) {
    std::string line = action ? action : "";
    if (data != nullptr) line += std::string("\t") + data;
    if (!WriteAll(record, line + "\n", true)) return 3;
  }
  if (result == nullptr) return 0;
  if (action != nullptr && strcmp(action, "PUSH") == 0 && strcmp(result, "0") == 0 && copyFrom && copyTo) {
    std::string content;
    if (!ReadAll(copyFrom, &content) || !WriteAll(copyTo, content, false)) return 4;
  }
  if (resultFile == nullptr) return 0;
  return WriteAll(resultFile, std::string("[{\"ResultCode\":") + result + "}]", false) ? 0 : 5;
}
